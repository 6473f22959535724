# The table of logvar_seeded.scn and its references (R 4.2, nlme): seeded
# x = 1..40, z = x/40, y = 1 + 2x + N(0, exp(0.5 + 2z)), fitted by
# gls(y ~ x, varExp(form = ~z), method = "ML"): beta, gamma0 = 2 log sigma,
# gamma1 = 2 delta, the objective -2 logLik - 40 log(2 pi), the
# likelihood-ratio test against the constant-variance fit and the refit
# without x; profile limits at the whole chi-square quantile by uniroot.
# Run: Rscript logvar_seeded.R (writes logvar_seeded.txt, prints the rest).
library(nlme)
set.seed(50)
x <- 1:40
z <- x / 40
y <- 1 + 2 * x + rnorm(40, 0, sqrt(exp(0.5 + 2 * z)))
d <- data.frame(x = x, z = z, y = y)
write.table(d, "logvar_seeded.txt", sep = "\t", quote = FALSE, row.names = FALSE)
f1 <- gls(y ~ x, data = d, weights = varExp(form = ~z), method = "ML")
f0 <- gls(y ~ x, data = d, method = "ML")
fx <- gls(y ~ 1, data = d, weights = varExp(form = ~z), method = "ML")
obj <- function(f) -2 * as.numeric(logLik(f)) - 40 * log(2 * pi)
print(c(coef(f1), g0 = 2 * log(f1$sigma), g1 = 2 * coef(f1$modelStruct$varStruct, unconstrained = FALSE)), digits = 10)
print(c(obj0 = obj(f0), obj = obj(f1), lr = obj(f0) - obj(f1), lrx = obj(fx) - obj(f1)), digits = 10)
ob <- function(t) { s <- t[3] + t[4] * z; sum(s + (y - t[1] - t[2] * x)^2 / exp(s)) }
o <- optim(c(coef(f1), 0, 2), ob, method = "BFGS", control = list(reltol = 1e-15, maxit = 10000))
prof <- function(i, v) optim(o$par[-i], function(u) { t <- numeric(4); t[i] <- v; t[-i] <- u; ob(t) },
                             method = "BFGS", control = list(reltol = 1e-15, maxit = 10000))$value
se <- sqrt(diag(solve(optimHess(o$par, ob))))
lim <- sapply(1:4, function(i) {
  f <- function(v) prof(i, v) - o$value - qchisq(0.95, 1)
  c(uniroot(f, c(o$par[i] - 6 * se[i], o$par[i]), tol = 1e-12)$root,
    uniroot(f, c(o$par[i], o$par[i] + 6 * se[i]), tol = 1e-12)$root)
})
print(lim, digits = 8)
