# References for the log-variance report's options: likelihood-ratio
# effect tests (ML refits without each effect), profile limits of every
# parameter (the whole chi-square quantile above the minimum of minus twice
# the log-likelihood, found by uniroot on the profile), and least-squares
# means of the variance of a three-level group (varIdent: sigma^2 delta_g^2).
# Run: Rscript make_option_refs.R (writes option_refs.tsv and groups.tsv).
library(nlme)
d <- read.delim("logvar.tsv")
f1 <- gls(y ~ x, data = d, weights = varExp(form = ~z), method = "ML")
fx <- gls(y ~ 1, data = d, weights = varExp(form = ~z), method = "ML")
f0 <- gls(y ~ x, data = d, method = "ML")
lrx <- 2 * (as.numeric(logLik(f1)) - as.numeric(logLik(fx)))
lrz <- 2 * (as.numeric(logLik(f1)) - as.numeric(logLik(f0)))
# Minus twice the log-likelihood without its constant, in (b0, b1, g0, g1).
obj <- function(t) { s <- t[3] + t[4] * d$z; sum(s + (d$y - t[1] - t[2] * d$x)^2 / exp(s)) }
full <- c(coef(f1), 2 * log(f1$sigma), 2 * coef(f1$modelStruct$varStruct, unconstrained = FALSE))
o <- optim(full, obj, method = "BFGS", control = list(reltol = 1e-15, maxit = 10000))
best <- o$par; omin <- o$value
prof <- function(i, v) {
  g <- function(u) { t <- numeric(4); t[i] <- v; t[-i] <- u; obj(t) }
  optim(best[-i], g, method = "BFGS", control = list(reltol = 1e-15, maxit = 10000))$value
}
q <- qchisq(0.95, 1)
se <- sqrt(diag(solve(optimHess(best, obj))))
lim <- sapply(1:4, function(i) {
  f <- function(v) prof(i, v) - omin - q
  c(uniroot(f, c(best[i] - 6 * se[i], best[i]), tol = 1e-12)$root,
    uniroot(f, c(best[i], best[i] + 6 * se[i]), tol = 1e-12)$root)
})
# Groups: the variance of each of three groups, mean linear in x.
set.seed(51)
g <- rep(c("a", "b", "c"), length.out = 45)
sdg <- c(a = 1, b = 2, c = 4)[g]
x <- 1:45
yg <- 3 + 0.5 * x + rnorm(45, 0, sdg)
dg <- data.frame(g = g, x = x, y = yg)
write.table(format(dg, digits = 17), "groups.tsv", sep = "\t", quote = FALSE, row.names = FALSE)
fg <- gls(y ~ x, data = dg, weights = varIdent(form = ~1 | g), method = "ML")
delta <- coef(fg$modelStruct$varStruct, unconstrained = FALSE, allCoef = TRUE)[c("a", "b", "c")]
vg <- fg$sigma^2 * delta^2
out <- list(lr = c(lrx, pchisq(lrx, 1, lower.tail = FALSE), lrz, pchisq(lrz, 1, lower.tail = FALSE)),
            est = best, objective = omin, lower = lim[1, ], upper = lim[2, ], groupvar = vg)
con <- file("option_refs.tsv", "w")
writeLines("key\tvalues", con)
for (k in names(out)) writeLines(paste(c(k, format(out[[k]], digits = 15)), collapse = "\t"), con)
close(con)
