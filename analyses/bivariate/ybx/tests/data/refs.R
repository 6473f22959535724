# References for the Fit Y by X tests: cars, dist by speed, polynomial
# fits of degree 1 to 3 with raw powers. Run: Rscript refs.R > refs.txt
write.table(cars, "cars.tab", sep = "\t", row.names = FALSE, quote = FALSE)
out <- function(key, v) cat(key, format(v, digits = 17), "\n")
for (d in 1:3) {
  m <- lm(dist ~ poly(speed, d, raw = TRUE), data = cars)
  s <- summary(m)
  a <- anova(m)
  out(paste0("est", d), coef(m))
  out(paste0("se", d), coef(s)[, 2])
  out(paste0("rsq", d), s$r.squared)
  out(paste0("rmse", d), s$sigma)
  out(paste0("ssm", d), sum(a[["Sum Sq"]][-nrow(a)]))
  out(paste0("sse", d), a[["Sum Sq"]][nrow(a)])
  nd <- data.frame(speed = c(5, 15, 25))
  pc <- predict(m, nd, interval = "confidence")
  pp <- predict(m, nd, interval = "prediction")
  out(paste0("fit", d), pc[, 1])
  out(paste0("clo", d), pc[, 2]); out(paste0("chi", d), pc[, 3])
  out(paste0("plo", d), pp[, 2]); out(paste0("phi", d), pp[, 3])
}
ml <- lm(log(dist) ~ speed, data = cars)
out("logy", coef(ml))
ms <- lm(dist ~ sqrt(speed), data = cars)
out("sqrtx", coef(ms))
out("mean", c(mean(cars$dist), sd(cars$dist), sd(cars$dist) / sqrt(50), 49 * var(cars$dist)))
# Fit Special's picks: Log X, and Sqrt Y by Recip X.
out("logx", coef(lm(dist ~ log(speed), data = cars)))
out("sqrtyrecipx", coef(lm(sqrt(dist) ~ I(1 / speed), data = cars)))
