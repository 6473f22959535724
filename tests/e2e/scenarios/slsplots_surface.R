# Data and references of slsplots_surface.scn: a 3 x 3 factorial twice with
# y from a quadratic surface plus noise; the fitted surface's stationary
# point and the prediction there (lm on the second-order model).
set.seed(48)
d <- expand.grid(x1 = c(-1, 0, 1), x2 = c(-1, 0, 1))
d <- rbind(d, d)
d$y <- round(10 + 2 * d$x1 - 3 * d$x2 - d$x1^2 + 0.5 * d$x1 * d$x2 - 2 * d$x2^2 + rnorm(18, sd = 0.3), 2)
write.table(d, "slsplots_surface.txt", sep = "\t", quote = FALSE, row.names = FALSE)
f <- lm(y ~ x1 + x2 + I(x1^2) + x1:x2 + I(x2^2), d)
b <- coef(f)
A <- matrix(c(b[["I(x1^2)"]], b[["x1:x2"]] / 2, b[["x1:x2"]] / 2, b[["I(x2^2)"]]), 2)
xs <- -solve(A, b[c("x1", "x2")]) / 2
cat(sprintf("stationary %.10f %.10f predicted %.10f\n", xs[1], xs[2],
            predict(f, data.frame(x1 = xs[1], x2 = xs[2]))))
