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
# Fit Special, Log Y: the line of log(dist) on speed, then measured on
# dist's own scale (predicted exp of the line; RMSE over n - 2).
m3 <- lm(log(dist) ~ speed, cars); s3 <- summary(m3)
print(coef(s3)); print(c(r2 = s3$r.squared, adj = s3$adj.r.squared, rmse = s3$sigma))
res <- cars$dist - exp(fitted(m3))
print(c(sse = sum(res^2), rmse = sqrt(sum(res^2) / 48),
        r2 = 1 - sum(res^2) / sum((cars$dist - mean(cars$dist))^2), sumres = sum(res)), digits = 10)
