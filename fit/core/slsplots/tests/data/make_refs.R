# References for the regression, leverage and profile plots and inverse
# prediction. Run: Rscript make_refs.R (writes stackloss.tsv, weak.tsv and
# the *_refs.tsv files; cars.tsv is R's data set, warpbreaks.tsv a copy of
# the engine tests' data: warpbreaks less rows 1, 2, 5, 30 and 41).
options(contrasts = c("contr.sum", "contr.poly"))
w <- function(df, file) write.table(format(df, digits = 15), file, sep = "\t", quote = FALSE, row.names = FALSE)

# cars: one regressor; its leverage plot is the scatterplot with the band.
fit <- lm(dist ~ speed, data = cars)
grid <- data.frame(speed = c(4, 7.5, 10, 15.4, 20, 25))
ci <- predict(fit, grid, interval = "confidence")
w(data.frame(x = grid$speed, fit = ci[, 1], lwr = ci[, 2], upr = ci[, 3]), "cars_band.tsv")
# Inverse prediction of speed at dist targets: the estimate solves the
# line, the limits are where the 1-alpha band of the mean crosses the target.
inv <- function(f, target, level, newdata, var, lo, hi) {
  band <- function(x, k) { d <- newdata; d[[var]] <- x; predict(f, d, interval = "confidence", level = level)[, k] }
  b <- coef(f); d <- newdata; d[[var]] <- 0
  est <- (target - predict(f, d)) / b[[var]]
  lower <- uniroot(function(x) band(x, 3) - target, c(lo, est), tol = 1e-12)$root
  upper <- uniroot(function(x) band(x, 2) - target, c(est, hi), tol = 1e-12)$root
  c(target, est, lower, upper)
}
r <- rbind(inv(fit, 20, .95, data.frame(speed = 0), "speed", -50, 100),
           inv(fit, 50, .95, data.frame(speed = 0), "speed", -50, 100),
           inv(fit, 80, .95, data.frame(speed = 0), "speed", -50, 100),
           inv(fit, 50, .90, data.frame(speed = 0), "speed", -50, 100))
w(data.frame(target = r[, 1], est = r[, 2], lower = r[, 3], upper = r[, 4], level = c(.95, .95, .95, .90)),
  "cars_inverse.tsv")

# stackloss: three regressors; leverage points of each are the added-variable
# residuals plus the means; inverse prediction of Air.Flow at given settings.
sl <- stackloss
names(sl) <- c("air", "water", "acid", "loss")
write.table(sl, "stackloss.tsv", sep = "\t", quote = FALSE, row.names = FALSE)
f3 <- lm(loss ~ air + water + acid, data = sl)
av <- function(v) {
  others <- setdiff(c("air", "water", "acid"), v)
  fx <- as.formula(paste(v, "~", paste(others, collapse = "+")))
  fy <- as.formula(paste("loss ~", paste(others, collapse = "+")))
  list(x = resid(lm(fx, sl)) + mean(sl[[v]]), y = resid(lm(fy, sl)) + mean(sl$loss))
}
a <- av("air"); b <- av("water"); cc <- av("acid")
w(data.frame(airX = a$x, airY = a$y, waterX = b$x, waterY = b$y, acidX = cc$x, acidY = cc$y), "stackloss_leverage.tsv")
r <- rbind(inv(f3, 20, .95, data.frame(air = 0, water = 20, acid = 85), "air", -100, 200),
           inv(f3, 30, .95, data.frame(air = 0, water = 20, acid = 85), "air", -100, 200))
w(data.frame(target = r[, 1], est = r[, 2], lower = r[, 3], upper = r[, 4]), "stackloss_inverse.tsv")

# A slope far from significant: no real limits, an estimate all the same.
weak <- data.frame(x = 1:6, y = c(3.1, 2.2, 3.9, 2.8, 3.6, 3.0))
write.table(weak, "weak.tsv", sep = "\t", quote = FALSE, row.names = FALSE)
fw <- lm(y ~ x, weak)
tw <- summary(fw)$coef[2, 3]
w(data.frame(est = (3.5 - coef(fw)[1]) / coef(fw)[2], tSlope = tw, tCrit = qt(.975, 4)), "weak_inverse.tsv")

# warpbreaks.tsv (unbalanced): a categorical effect's leverage points: x is the change of the
# fitted value that dropping the effect makes, plus the mean; y the residual
# of the reduced model plus the mean.
wb <- read.delim("warpbreaks.tsv")
wb$wool <- factor(wb$wool); wb$tension <- factor(wb$tension)  # levels in sorted order, as the program keeps them
full <- lm(breaks ~ wool + tension, wb)
red <- lm(breaks ~ wool, wb)
m <- mean(wb$breaks)
w(data.frame(x = fitted(full) - fitted(red) + m, y = wb$breaks - fitted(red) + m), "warp_leverage.tsv")
# Profile plots: least-squares means by predict on the grid of levels,
# averaged over the other factor with equal weights.
g <- expand.grid(wool = levels(wb$wool), tension = levels(wb$tension))
p <- matrix(predict(full, g), nrow = 2)
inter <- lm(breaks ~ wool * tension, wb)
pi <- matrix(predict(inter, g), nrow = 2)
w(data.frame(tension = levels(wb$tension), additive = colMeans(p), woolA = pi[1, ], woolB = pi[2, ]),
  "warp_profile.tsv")
# The whole-model curve's half width at d from the mean: s t sqrt(1/n + g d^2)
# with g = F(.95; dfm, dfe) / (MSmodel t^2).
an <- anova(full)
dfm <- sum(an$Df[1:2]); dfe <- an$Df[3]; msm <- sum(an$"Sum Sq"[1:2]) / dfm
s <- summary(full)$sigma; tq <- qt(.975, dfe); n <- nrow(wb)
gg <- qf(.95, dfm, dfe) / (msm * tq^2)
d <- c(-10, -3, 0, 4, 12)
w(data.frame(d = d, half = s * tq * sqrt(1 / n + gg * d^2)), "warp_whole.tsv")
