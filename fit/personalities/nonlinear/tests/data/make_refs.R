# References of the nonlinear fit tests: R 4.2's nls on Puromycin (treated
# rows), its profile limits, mean and individual limits of the prediction;
# the Poisson glm that the loss fit on airquality must reproduce; and the
# SSE of Eckerle4 over the 11 x 11 x 3 grid around its estimates.
# Run: Rscript make_refs.R (writes the .tsv and .ref files beside it).
options(digits = 17)
out <- file("puromycin.ref", "w")
p <- subset(Puromycin, state == "treated")
write.table(data.frame(conc = p$conc, rate = p$rate), "puromycin.tsv", sep = "\t", row.names = FALSE, quote = FALSE)
# nls at its default tolerance stops about 1e-6 short of the minimum.
f <- nls(rate ~ Vm * conc / (K + conc), data = p, start = list(Vm = 200, K = 0.05),
         control = nls.control(tol = 1e-8))
s <- summary(f)
df <- s$df[2]
mse <- s$sigma^2
sse <- sum(resid(f)^2)
cat("sse", sse, "\n", file = out)
cat("dfe", df, "\n", file = out)
cat("mse", mse, "\n", file = out)
cat("est", coef(f), "\n", file = out)
cat("se", s$coefficients[, 2], "\n", file = out)
# Profile limits: where the SSE minimised over the other parameter equals
# SSE + F(1, df) MSE at 1 - alpha = 0.95.
goal <- sse + qf(0.95, 1, df) * mse
prof <- function(which, v) {
  if (which == 1) {
    g <- function(K) sum((p$rate - v * p$conc / (K + p$conc))^2)
  } else {
    g <- function(Vm) sum((p$rate - Vm * p$conc / (v + p$conc))^2)
  }
  start <- coef(f)[3 - which]
  optim(start, g, method = "BFGS", control = list(reltol = 1e-15))$value
}
lims <- c()
for (i in 1:2) {
  e <- coef(f)[i]; h <- s$coefficients[i, 2]
  lo <- uniroot(function(v) prof(i, v) - goal, c(e - 6 * h, e), tol = 1e-12)$root
  hi <- uniroot(function(v) prof(i, v) - goal, c(e, e + 6 * h), tol = 1e-12)$root
  lims <- rbind(lims, c(lo, hi))
}
cat("goal", goal, "\n", file = out)
cat("lower", lims[, 1], "\n", file = out)
cat("upper", lims[, 2], "\n", file = out)
# Limits of the prediction: fit +- t sqrt(g'Vg (+ sigma^2)).
Vm <- coef(f)[1]; K <- coef(f)[2]
G <- cbind(p$conc / (K + p$conc), -Vm * p$conc / (K + p$conc)^2)
V <- vcov(f)
q <- rowSums((G %*% V) * G)
fit <- fitted(f)
tq <- qt(0.975, df)
cat("L95M", fit - tq * sqrt(q), "\n", file = out)
cat("U95M", fit + tq * sqrt(q), "\n", file = out)
cat("L95I", fit - tq * sqrt(q + mse), "\n", file = out)
cat("U95I", fit + tq * sqrt(q + mse), "\n", file = out)
cat("corr", cov2cor(V)[2, 1], "\n", file = out)
close(out)

out <- file("airquality.ref", "w")
a <- airquality[, c("Ozone", "Temp")]
write.table(a, "airquality.tsv", sep = "\t", row.names = FALSE, quote = FALSE, na = "NaN")
g <- glm(Ozone ~ Temp, family = poisson, data = a)
cat("est", coef(g), "\n", file = out)
cat("se", summary(g)$coefficients[, 2], "\n", file = out)
cat("n", sum(!is.na(a$Ozone)), "\n", file = out)
close(out)

e <- read.table("Eckerle4.dat", skip = 60, col.names = c("y", "x"))
# The grid lies around NIST's certified estimates, 2.5 certified standard
# deviations either side.
est <- c(1.5543827178, 4.0888321754, 451.54121844)
se <- c(1.5408051163E-02, 4.6803020753E-02, 4.6800518816E-02)
pts <- c(11, 11, 3)
axes <- lapply(1:3, function(i) seq(est[i] - 2.5 * se[i], est[i] + 2.5 * se[i], length.out = pts[i]))
grid <- expand.grid(b3 = axes[[3]], b2 = axes[[2]], b1 = axes[[1]])[, 3:1]
sseAt <- function(b) sum((e$y - (b[1] / b[2]) * exp(-0.5 * ((e$x - b[3]) / b[2])^2))^2)
grid$SSE <- apply(grid, 1, sseAt)
write.table(grid, "eckerle4_grid.tsv", sep = "\t", row.names = FALSE, quote = FALSE)

# The Newton form: standard errors from the SSE's full Hessian (with the
# residuals' second-derivative term) at the solution, sqrt(MSE diag((H/2)^-1)),
# the Hessian in closed form for Vm conc / (K + conc).
f <- nls(rate ~ Vm * conc / (K + conc), data = p, start = list(Vm = 200, K = 0.05),
         control = nls.control(tol = 1e-8))
Vm <- coef(f)[1]; K <- coef(f)[2]; r <- resid(f); cc <- p$conc
g1 <- cc / (K + cc); g2 <- -Vm * cc / (K + cc)^2
h12 <- -cc / (K + cc)^2; h22 <- 2 * Vm * cc / (K + cc)^3
H <- matrix(c(sum(g1 * g1), sum(g1 * g2) - sum(r * h12),
              sum(g1 * g2) - sum(r * h12), sum(g2 * g2) - sum(r * h22)), 2)
mse <- sum(r^2) / (length(r) - 2)
out <- file("puromycin_newton.ref", "w")
cat("se", sqrt(diag(solve(H)) * mse), "\n", file = out)
close(out)
