# References of slsplots_cars.scn: R's cars, dist on speed; the inverse
# prediction of speed at dist 50 (the line solved for speed; the limits
# where the 95% band of the mean crosses 50).
write.table(cars, "slsplots_cars.txt", sep = "\t", quote = FALSE, row.names = FALSE)
f <- lm(dist ~ speed, cars)
band <- function(x, k) predict(f, data.frame(speed = x), interval = "confidence")[, k]
est <- (50 - coef(f)[1]) / coef(f)[2]
lo <- uniroot(function(x) band(x, 3) - 50, c(0, est), tol = 1e-12)$root
hi <- uniroot(function(x) band(x, 2) - 50, c(est, 40), tol = 1e-12)$root
cat(sprintf("50\t%.9f\t%.9f\t%.9f\t0.9500\n", est, lo, hi))
print(summary(f)); print(anova(f))
