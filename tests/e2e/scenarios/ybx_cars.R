# The numbers ybx_cars.expected shows, from R: cars' dist by speed.
# Run: Rscript ybx_cars.R
m1 <- lm(dist ~ speed, cars); s1 <- summary(m1)
print(coef(s1)); print(c(r2 = s1$r.squared, adj = s1$adj.r.squared, rmse = s1$sigma))
print(anova(m1))
m2 <- lm(dist ~ poly(speed, 2, raw = TRUE), cars); s2 <- summary(m2)
print(coef(s2)); print(c(r2 = s2$r.squared, adj = s2$adj.r.squared, rmse = s2$sigma))
# Density bandwidths: half of n^(-1/6) standard deviations.
n <- nrow(cars)
print(0.5 * n^(-1/6) * c(sd(cars$speed), sd(cars$dist)), digits = 7)
print(t.test(cars$speed, cars$dist, paired = TRUE))
