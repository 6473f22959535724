# References of the CUSUM tests, base R only. Rscript refs.R > refs.txt
put <- function(key, x) cat(key, format(x, digits = 15), "\n")

# Design: h and k for a shift of one sigma.
put("design.alpha", c(log(2 / 0.0027), 0.5))
put("design.beta", c(log((1 - 0.1) / (0.05 / 2)), 0.5))

# Sums of subgroups of five.
set.seed(5)
x <- c(rnorm(50, 10, 2), rnorm(50, 11, 2))
put("data", x)
g <- rep(1:20, each = 5)
m <- tapply(x, g, mean)
s <- tapply(x, g, sd)
put("means", m)
z <- (m - 10) / (2 / sqrt(5))
k <- 0.5
up <- lo <- numeric(20); su <- sl <- 0
for (i in 1:20) {
  su <- max(0, su + z[i] - k); up[i] <- su
  sl <- max(0, sl - (z[i] + k)); lo[i] <- sl
}
put("sums.upper", up)
put("sums.lower", lo)
put("sums.two", cumsum(z))
put("sums.twodata", cumsum(m - 10))
c4 <- function(n) sqrt(2 / (n - 1)) * gamma(n / 2) / gamma((n - 1) / 2)
put("sigma.sd", mean(s / c4(5)))
put("sigma.mr", sqrt(sum(diff(x)^2) / (2 * (length(x) - 1))))

# Run lengths: the CUSUM's integral equation by Nystrom on 96 Gauss-Legendre
# nodes (Golub-Welsch), the normal from pnorm. Solved for Q = 1 - P, the
# chance of leaving above h, whose right side is an upper normal tail: the
# difference 1 - P(0) is rounding noise once run lengths pass about 1e12
# (at h 10 and k 2 it gave 9.2e15 where the equation's answer is 2.07e18;
# Siegmund's approximation (exp(2 k b) + ...)/(2 k^2), b = h + 1.166, gives
# 3.3e18).
gl <- function(n) {
  b <- (1:(n - 1)) / sqrt(4 * (1:(n - 1))^2 - 1)
  J <- matrix(0, n, n); J[cbind(1:(n - 1), 2:n)] <- b; J[cbind(2:n, 1:(n - 1))] <- b
  e <- eigen(J, symmetric = TRUE)
  o <- order(e$values)
  list(t = e$values[o], w = 2 * e$vectors[1, o]^2)
}
one <- function(w, h, s, n = 96) {
  q <- gl(n); x <- (1 + q$t) * h / 2; c <- (h / 2) / sqrt(2 * pi)
  A <- diag(n)
  for (i in 1:n) A[i, ] <- (1:n == i) - q$w * c * exp(-(x - x[i] - w)^2 / 2)
  B <- cbind(pnorm(x + w - h), 1)
  X <- solve(A, B)
  at <- function(u) c(pnorm(u + w - h) + c * sum(q$w * X[, 1] * exp(-(x - u - w)^2 / 2)),
                      1 + c * sum(q$w * X[, 2] * exp(-(x - u - w)^2 / 2)))
  z <- at(0); L <- z[2] / z[1]
  if (s == 0) return(c(L, L))
  v <- at(s); c(L, L * (1 - v[1]) + v[2])
}
arl <- function(kind, h, k, d, s, n = 96) {
  if (kind == "one") {
    return(c(one(d - k, h, s, n)[2], one(-k, h, s, n)[2]))
  }
  u <- one(d - k, h, s); l <- one(-(d + k), h, s)
  shift <- if (s == 0) 1 / (1 / u[1] + 1 / l[1]) else (u[2] * l[1] + u[1] * l[2] - u[1] * l[1]) / (u[1] + l[1])
  i <- one(-k, h, s)
  c(shift, if (s == 0) i[1] / 2 else i[2] - i[1] / 2)
}
for (kind in c("one", "two")) for (h in c(4, 5)) for (s in c(0, 2))
  put(paste0("arl.", kind, ".", h, ".", s), arl(kind, h, 0.5, 1, s))
put("arl.one.10.0.k2", arl("one", 10, 2, 1, 0))

# The chart: a two-sided chart of the same data, target 10, sigma 2, shift
# 1 and alpha 0.0027, its V-mask hung from the last subgroup (a = 19, zero
# based) with arms falling by k a subgroup towards subgroup 0.
h <- log(2 / 0.0027); k <- 0.5; S <- cumsum(z); a <- 19; Sa <- S[a + 1]
put("mask.two", c(h, k, Sa, Sa - (a * k + h), Sa - h, Sa + a * k + h, Sa + h))
# In data units the same h and k times the standard error 2 / sqrt(5).
put("mask.data", c(h * 2 / sqrt(5), k * 2 / sqrt(5)))
# Row 13 (one based, subgroup 3) set to 20: every later sum moves.
x2 <- x; x2[13] <- 20
m2 <- tapply(x2, g, mean)
put("sums.two.changed", cumsum((m2 - 10) / (2 / sqrt(5))))
# The first 23 rows: four subgroups of five; 25 rows: five.
put("sums.two.23", cumsum(z[1:4]))
# Subgroups from a sample column: the first 24 values in runs of 3, 4, 5, 3,
# 4, 5; each mean standardized by its own count.
n <- c(3, 4, 5, 3, 4, 5); gs <- rep(1:6, n)
ms <- tapply(x[1:24], gs, mean)
put("sums.sample", cumsum((ms - 10) / (2 / sqrt(n))))
# Rows 26 to 30 (one based, subgroup 6) deleted: 19 subgroups of the rest.
xd <- x[-(26:30)]
md <- tapply(xd, rep(1:19, each = 5), mean)
put("sums.two.deleted", cumsum((md - 10) / (2 / sqrt(5))))
# Five rows of 14 inserted before row 11 (one based): 21 subgroups.
xi <- c(x[1:10], rep(14, 5), x[11:100])
mi <- tapply(xi, rep(1:21, each = 5), mean)
put("sums.two.inserted", cumsum((mi - 10) / (2 / sqrt(5))))
# Sample column runs of 3, 4, 5, 3, 4, 5 with row 8 (one based, the first
# of the third run) given the second run's sample: runs 3, 5, 4, 3, 4, 5.
n2 <- c(3, 5, 4, 3, 4, 5); gs2 <- rep(1:6, n2)
ms2 <- tapply(x[1:24], gs2, mean)
put("sums.sample.moved", cumsum((ms2 - 10) / (2 / sqrt(n2))))
