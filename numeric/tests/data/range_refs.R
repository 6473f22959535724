# Reference quantiles for range_table_test.cpp; writes range_refs.h:
# for s in range tukey manyone; do Rscript range_refs.R $s; done > range_refs.h
# (a second argument, a comma-separated df list, runs part of the tukey
# section). Range of normal values (infinite df): roots of
# n * integral phi(x) (Phi(x + w) - Phi(x))^(n - 1) dx. Studentized range:
# roots of that probability at q s averaged over s = chi_df / sqrt(df) by
# integrate (ptukey is off by 1.6e-6 at 20 levels, df 5, 99%; qtukey only
# iterates to about 1e-4). Many-to-one
# (Dunnett two-sided, Hsu one-sided): the product-correlation integral over
# z and the studentizing scale s = chi_df / sqrt(df).
options(digits = 17)
rng <- function(w, n) integrate(function(x) n * dnorm(x) * (pnorm(x + w) - pnorm(x))^(n - 1),
                                -Inf, Inf, rel.tol = 1e-13, abs.tol = 0, subdivisions = 1000)$value
qrng <- function(p, n) uniroot(function(w) rng(w, n) - p, c(1e-3, 12), tol = 1e-13)$root
pst <- function(q, n, df) {
  dens <- function(s) exp(log(2) + (df / 2) * log(df / 2) - lgamma(df / 2) + (df - 1) * log(s) - df * s^2 / 2)
  lo <- max(0, 1 - 14 / sqrt(2 * df)); hi <- 1 + 14 / sqrt(2 * df) + if (df < 20) 4 else 0
  integrate(function(s) sapply(s, function(si) rng(q * si, n)) * dens(s), lo, hi,
            rel.tol = 1e-12, abs.tol = 0, subdivisions = 1000)$value
}
qtk <- function(p, n, df) {
  q0 <- qtukey(p, n, df)
  uniroot(function(q) pst(q, n, df) - p, c(0.99, 1.01) * q0, extendInt = "yes", tol = 1e-11)$root
}
args <- commandArgs(TRUE)
section <- if (length(args)) args[1] else "all"
dfs <- if (length(args) > 1) as.numeric(strsplit(args[2], ",")[[1]]) else c(5, 10, 30, 120, 1000)
on <- function(name) section %in% c("all", name)
inner <- function(d, lambda, s, twosided) integrate(function(z) {
  v <- dnorm(z)
  for (l in lambda) {
    r <- sqrt(1 - l^2)
    v <- v * if (twosided) pnorm((l * z + d * s) / r) - pnorm((l * z - d * s) / r) else pnorm((l * z + d * s) / r)
  }
  v
}, -Inf, Inf, rel.tol = 1e-12, abs.tol = 0)$value
pmanyone <- function(d, lambda, df, twosided) {
  if (is.infinite(df)) return(inner(d, lambda, 1, twosided))
  dens <- function(s) exp(log(2) + (df / 2) * log(df / 2) - lgamma(df / 2) + (df - 1) * log(s) - df * s^2 / 2)
  lo <- max(0, 1 - 14 / sqrt(2 * df)); hi <- 1 + 14 / sqrt(2 * df) + if (df < 20) 4 else 0
  integrate(function(s) sapply(s, function(si) inner(d, lambda, si, twosided)) * dens(s), lo, hi,
            rel.tol = 1e-12, abs.tol = 0, subdivisions = 1000)$value
}
qmanyone <- function(p, lambda, df, twosided)
  uniroot(function(d) pmanyone(d, lambda, df, twosided) - p, c(0.01, 12), tol = 1e-12)$root
alphas <- c(0.10, 0.05, 0.01)
if (on("range")) {
cat("// Written by range_refs.R (R ", R.version$major, ".", R.version$minor, "); do not edit.\n", sep = "")
cat("// {p, n, quantile}: range of n standard normal values.\n")
cat("static const double kRangeRefs[][3] = {\n")
for (n in c(2, 3, 5, 10, 20)) for (a in alphas) cat(sprintf("    {%.2f, %d, %.17g},\n", 1 - a, n, qrng(1 - a, n)))
cat("};\n")
}
if (on("tukey")) {
if (length(args) < 2) cat("// {p, levels, df, quantile}: studentized range.\nstatic const double kTukeyRefs[][4] = {\n")
for (df in dfs) for (n in c(2, 3, 5, 10, 20)) for (a in alphas)
  cat(sprintf("    {%.2f, %d, %d, %.17g},\n", 1 - a, n, df, qtk(1 - a, n, df)))
if (length(args) < 2) cat("};\n")
}
if (on("manyone")) {
cat("// {p, kind (1 two-sided), comparisons, df (0 infinite), lambda, quantile}; equal lambdas.\n")
cat("static const double kManyOneRefs[][6] = {\n")
for (two in c(1, 0)) for (k in c(1, 2, 4, 9, 19)) for (df in c(5, 24, 1000, Inf)) for (a in alphas) {
  lam <- rep(1 / sqrt(2), k)
  cat(sprintf("    {%.2f, %d, %d, %d, %.17g, %.17g},\n", 1 - a, two, k, if (is.infinite(df)) 0 else df,
              lam[1], qmanyone(1 - a, lam, df, two == 1)))
}
cat("};\n")
# Unequal sizes: control 4, others 2, 6, 10 (lambda = 1 / sqrt(n_c / n_j + 1)).
lamU <- 1 / sqrt(4 / c(2, 6, 10) + 1)
cat("// {p, kind, df (0 infinite), quantile}; lambdas of kManyOneLambdas.\n")
cat(sprintf("static const double kManyOneLambdas[3] = {%.17g, %.17g, %.17g};\n", lamU[1], lamU[2], lamU[3]))
cat("static const double kManyOneUnequal[][4] = {\n")
for (two in c(1, 0)) for (df in c(7, 60, Inf)) for (a in alphas)
  cat(sprintf("    {%.2f, %d, %d, %.17g},\n", 1 - a, two, if (is.infinite(df)) 0 else df,
              qmanyone(1 - a, lamU, df, two == 1)))
cat("};\n")
# Checks of the references against each other, printed as comments.
cat(sprintf("// check: 2 levels, df 10, 95%%: sqrt(2) qt = %.12g\n", sqrt(2) * qt(0.975, 10)))
cat(sprintf("// check: ptukey(q, 5, Inf) at the range root for 5, 99%%: %.12g\n", ptukey(qrng(0.99, 5), 5, Inf)))
cat(sprintf("// check: one comparison, df 24, two-sided 95%%: qt = %.12g\n", qt(0.975, 24)))
}
