# P(DW <= d) by Imhof's integral over the eigenvalues of M A M (M the
# residual projection, A the first-difference form), R 4.2:
# Rscript make_dw_refs.R  (writes dw_refs.tsv)
dwp <- function(X, e) {
  n <- nrow(X); d <- sum(diff(e)^2) / sum(e^2)
  M <- diag(n) - X %*% solve(crossprod(X), t(X))
  D <- diff(diag(n))
  lam <- eigen(M %*% crossprod(D) %*% M, symmetric = TRUE)$values[1:(n - ncol(X))]
  f <- function(u) sapply(u, function(x) {
    th <- sum(atan((lam - d) * x)) / 2
    rho <- prod((1 + ((lam - d) * x)^2)^(1/4))
    sin(th) / (x * rho) })
  c(d, 0.5 - integrate(f, 0, Inf, rel.tol = 1e-10, subdivisions = 1000)$value / pi)
}
x <- 1:12
y <- c(3.1, 4.0, 4.2, 5.5, 5.1, 6.8, 7.7, 7.4, 8.9, 9.6, 9.2, 11.0)
cases <- list(cars = lm(dist ~ speed, cars), line12 = lm(y ~ x), quad12 = lm(y ~ x + I(x^2)))
out <- t(sapply(cases, function(f) dwp(model.matrix(f), resid(f))))
write.table(data.frame(case = names(cases), dw = sprintf("%.12g", out[, 1]), prob = sprintf("%.12g", out[, 2])),
            "dw_refs.tsv", sep = "\t", quote = FALSE, row.names = FALSE)
