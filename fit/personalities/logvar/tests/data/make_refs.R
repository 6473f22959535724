# References for the log-variance fit: seeded data, ML fit with an
# exponential variance in z, and the constant-variance ML fit.
# Run: Rscript make_refs.R  (writes logvar.tsv and logvar_refs.tsv)
library(nlme)
set.seed(50)
x <- 1:40
z <- x / 40
y <- 1 + 2 * x + rnorm(40, 0, sqrt(exp(0.5 + 2 * z)))
d <- data.frame(x = x, z = z, y = y)
write.table(format(d, digits = 17), "logvar.tsv", sep = "\t", quote = FALSE, row.names = FALSE)
f1 <- gls(y ~ x, data = d, weights = varExp(form = ~z), method = "ML")
f0 <- gls(y ~ x, data = d, method = "ML")
delta <- coef(f1$modelStruct$varStruct, unconstrained = FALSE)
g0 <- 2 * log(f1$sigma)
g1 <- 2 * delta
Z <- cbind(1, z)
seg <- sqrt(2 * diag(solve(crossprod(Z))))
obj1 <- -2 * as.numeric(logLik(f1)) - 40 * log(2 * pi)
obj0 <- -2 * as.numeric(logLik(f0)) - 40 * log(2 * pi)
seb <- sqrt(diag(vcov(f1)))
out <- data.frame(
  name = c("b0", "b1", "seb0", "seb1", "g0", "g1", "seg0", "seg1", "obj", "obj0", "lr", "lrp"),
  value = c(coef(f1), seb, g0, g1, seg, obj1, obj0, obj0 - obj1,
            pchisq(obj0 - obj1, 1, lower.tail = FALSE)))
write.table(format(out, digits = 15), "logvar_refs.tsv", sep = "\t", quote = FALSE, row.names = FALSE)
