# References for the logistic fit tests: R 4.2 with MASS and nnet.
# Levels in the program's sorted order, sum contrasts.
# Run: Rscript make_refs.R (writes the .tsv files beside it).
suppressMessages({library(MASS); library(nnet)})
options(contrasts = c("contr.sum", "contr.poly"), digits = 15)
out <- function(file, rows) {
  con <- file(file, "w")
  writeLines("key\tvalues", con)
  for (k in names(rows)) writeLines(paste(c(k, format(rows[[k]], digits = 15)), collapse = "\t"), con)
  close(con)
}

## housing: Sat as 1-3 on Infl, Type, Cont with Freq.
h <- housing
d <- data.frame(Sat = as.integer(h$Sat), Infl = as.character(h$Infl), Type = as.character(h$Type),
                Cont = as.character(h$Cont), Freq = h$Freq)
write.table(d, "housing.tsv", sep = "\t", quote = FALSE, row.names = FALSE)
d$Infl <- factor(d$Infl, levels = sort(unique(d$Infl)))
d$Type <- factor(d$Type, levels = sort(unique(d$Type)))
d$Cont <- factor(d$Cont, levels = sort(unique(d$Cont)))
N <- sum(d$Freq)

# Nominal: logits of levels 1 and 2 against level 3.
d$SatN <- factor(d$Sat, levels = c(3, 1, 2))
m <- multinom(SatN ~ Infl + Type + Cont, data = d, weights = Freq, trace = FALSE, Hess = TRUE,
              reltol = 1e-14, maxit = 1000)
m0 <- multinom(SatN ~ 1, data = d, weights = Freq, trace = FALSE, reltol = 1e-14)
b <- as.vector(t(coef(m)))          # block per logit, design order
V <- solve(m$Hessian)               # parameters ordered by logit within nnet: row-major coef
se <- sqrt(diag(V))
full <- -as.numeric(logLik(m)); red <- -as.numeric(logLik(m0))
r <- list()
r$nom_est <- b
r$nom_se <- se
r$nom_negll <- c(red - full, full, red)
r$nom_chisq <- c(2 * (red - full), pchisq(2 * (red - full), 2 * 6, lower.tail = FALSE))
r$nom_rsq <- (red - full) / red
r$nom_N <- N
# Wald tests per effect: parameters of the effect in both logits.
nm <- colnames(coef(m))
wald <- function(cols) {
  idx <- as.vector(outer(cols, (0:1) * length(nm), "+"))
  w <- as.numeric(t(b[idx]) %*% solve(V[idx, idx]) %*% b[idx])
  c(length(idx), w, pchisq(w, length(idx), lower.tail = FALSE))
}
r$nom_wald_Infl <- wald(2:3); r$nom_wald_Type <- wald(4:6); r$nom_wald_Cont <- wald(7)
# Likelihood-ratio tests by refits without each effect.
lr <- function(f) {
  mm <- multinom(f, data = d, weights = Freq, trace = FALSE, reltol = 1e-14, maxit = 1000)
  x <- 2 * (-as.numeric(logLik(mm)) - full); x
}
x1 <- lr(SatN ~ Type + Cont); x2 <- lr(SatN ~ Infl + Cont); x3 <- lr(SatN ~ Infl + Type)
r$nom_lr <- c(x1, pchisq(x1, 4, lower.tail = FALSE), x2, pchisq(x2, 6, lower.tail = FALSE),
              x3, pchisq(x3, 2, lower.tail = FALSE))
# Profile-likelihood limits at 95% of every parameter, solved by uniroot on
# the profile: the other 13 parameters refitted by BFGS at each value.
X <- model.matrix(~ Infl + Type + Cont, d); Y <- d$Sat; w <- d$Freq; p <- ncol(X)
nllN <- function(th) {
  E <- X %*% t(matrix(th, 2, p, byrow = TRUE))
  -sum(w * (ifelse(Y == 3, 0, E[cbind(seq_len(nrow(X)), pmin(Y, 2))]) - log(1 + exp(E[, 1]) + exp(E[, 2]))))
}
grN <- function(th) {
  E <- X %*% t(matrix(th, 2, p, byrow = TRUE)); P <- exp(E) / (1 + rowSums(exp(E)))
  -as.vector(sapply(1:2, function(j) colSums(w * ((Y == j) - P[, j]) * X)))
}
goalN <- nllN(b) + qchisq(0.95, 1) / 2
profN <- function(i, v) {
  at <- function(t) { th <- b; th[-i] <- t; th[i] <- v; th }
  optim(b[-i], function(t) nllN(at(t)), function(t) grN(at(t))[-i], method = "BFGS",
        control = list(reltol = 1e-15, maxit = 10000))$value - goalN
}
r$nom_lower <- sapply(seq_along(b), function(i) uniroot(function(v) profN(i, v), c(b[i] - 6 * se[i], b[i]), tol = 1e-10)$root)
r$nom_upper <- sapply(seq_along(b), function(i) uniroot(function(v) profN(i, v), c(b[i], b[i] + 6 * se[i]), tol = 1e-10)$root)
# Lack of fit against the saturated fit: one cell per Infl x Type x Cont.
cells <- aggregate(Freq ~ Infl + Type + Cont + Sat, data = d, sum)
tot <- ave(cells$Freq, cells$Infl, cells$Type, cells$Cont, FUN = sum)
sat <- -sum(cells$Freq * log(cells$Freq / tot))
# Degrees of freedom count each row's k - 1 free response indicators:
# total (k - 1)(N - 1), saturated (k - 1)(N - G), fitted total - dfModel.
G <- nrow(unique(d[, c("Infl", "Type", "Cont")]))
dfTotal <- 2 * (N - 1); dfModel <- 12; dfError <- dfTotal - dfModel; dfPure <- 2 * (N - G)
r$nom_lof <- c(dfError - dfPure, dfPure, dfError, full - sat, sat, full, 2 * (full - sat),
               pchisq(2 * (full - sat), dfError - dfPure, lower.tail = FALSE))

# Ordinal: alpha = zeta, slopes = -coef.
d$SatO <- factor(d$Sat, ordered = TRUE)
o <- polr(SatO ~ Infl + Type + Cont, data = d, weights = Freq, Hess = TRUE,
          control = list(reltol = 1e-14, maxit = 1000))
o0 <- polr(SatO ~ 1, data = d, weights = Freq)
alpha <- as.vector(o$zeta); beta <- -as.vector(coef(o))
r$ord_est <- c(alpha, beta)
r$ord_negll <- c(-as.numeric(logLik(o0)) + as.numeric(logLik(o)), -as.numeric(logLik(o)), -as.numeric(logLik(o0)))
# Expected (Fisher) information of the grouped multinomial likelihood, by hand.
X <- model.matrix(~ Infl + Type + Cont, d)[, -1]
theta <- c(alpha, beta); k <- 3; q <- ncol(X); n <- k - 1 + q
I <- matrix(0, n, n)
for (i in seq_len(nrow(d))) {
  if (d$Freq[i] <= 0) next
  eta <- sum(X[i, ] * beta)
  g <- plogis(alpha + eta); dg <- g * (1 - g)
  p <- diff(c(0, g, 1))
  # d pi_l / d theta: rows levels, columns parameters.
  D <- matrix(0, k, n)
  for (j in 1:(k - 1)) {
    D[j, j] <- D[j, j] + dg[j]; D[j + 1, j] <- D[j + 1, j] - dg[j]
    D[j, k - 1 + 1:q] <- D[j, k - 1 + 1:q] + dg[j] * X[i, ]
    D[j + 1, k - 1 + 1:q] <- D[j + 1, k - 1 + 1:q] - dg[j] * X[i, ]
  }
  I <- I + d$Freq[i] * t(D) %*% diag(1 / p) %*% D
}
# Rows with equal design are grouped by the program; the information of a
# group is the sum over its rows, so the per-row sum above is the same.
Vo <- solve(I)
r$ord_se <- sqrt(diag(Vo))
r$ord_chisq <- c(2 * r$ord_negll[1], pchisq(2 * r$ord_negll[1], q, lower.tail = FALSE))
ow <- function(cols) {
  idx <- k - 1 + cols
  w <- as.numeric(t(theta[idx]) %*% solve(Vo[idx, idx]) %*% theta[idx])
  c(length(idx), w, pchisq(w, length(idx), lower.tail = FALSE))
}
r$ord_wald_Infl <- ow(1:2); r$ord_wald_Type <- ow(3:5); r$ord_wald_Cont <- ow(6)
dr <- dropterm(o, test = "Chisq")
r$ord_lr <- as.vector(t(cbind(dr$LRT[-1], dr$"Pr(Chi)"[-1])))
# Profile-likelihood limits of the slopes at 95%, solved exactly by uniroot
# on refits with the slope fixed through an offset (confint's spline
# interpolation of the profile is good to about 3 digits only).
ci <- suppressMessages(confint(o, level = 0.95))
goalO <- -as.numeric(logLik(o)) + qchisq(0.95, 1) / 2
profO <- function(i, val) {
  off <- -val * X[, i]          # polr's predictor enters as zeta - eta
  Xi <- X[, -i, drop = FALSE]
  fit <- polr(d$SatO ~ Xi + offset(off), weights = d$Freq, control = list(reltol = 1e-14, maxit = 1000))
  -as.numeric(logLik(fit)) - goalO
}
lo <- hi <- numeric(q)
for (i in 1:q) {
  b <- beta[i]; w <- 6 * r$ord_se[k - 1 + i]
  lo[i] <- uniroot(function(v) profO(i, v), c(b - w, b), tol = 1e-12)$root
  hi[i] <- uniroot(function(v) profO(i, v), c(b, b + w), tol = 1e-12)$root
}
r$ord_lower <- lo; r$ord_upper <- hi
r$ord_confint_lower <- -ci[, 2]; r$ord_confint_upper <- -ci[, 1]
# Infl as 1-3 (Low, Medium, High) on Sat, Type and Cont: the exact profile
# limits of the Cont slope, as profO above.
d$InflN <- factor(as.integer(factor(d$Infl, levels = c("Low", "Medium", "High"))), ordered = TRUE)
d$SatF <- factor(d$Sat)
oi <- polr(InflN ~ SatF + Type + Cont, data = d, weights = Freq, control = list(reltol = 1e-14, maxit = 1000))
Xi <- model.matrix(~ SatF + Type + Cont, d)[, -1]
goalI <- -as.numeric(logLik(oi)) + qchisq(0.95, 1) / 2
profI <- function(val) {
  j <- ncol(Xi)
  fit <- polr(d$InflN ~ Xi[, -j] + offset(-val * Xi[, j]), weights = d$Freq,
              control = list(reltol = 1e-14, maxit = 1000))
  -as.numeric(logLik(fit)) - goalI
}
bI <- -coef(oi)[["Cont1"]]
r$infl_cont <- c(bI, uniroot(profI, c(bI - 1, bI), tol = 1e-12)$root, uniroot(profI, c(bI, bI + 1), tol = 1e-12)$root)
out("housing_refs.tsv", r)

## warpbreaks: tension (L, M, H) on breaks and wool, nominal: 38 distinct
# settings of 54 rows, more than the rows' own count per logit allows.
wb <- warpbreaks[, c("breaks", "wool", "tension")]
write.table(wb, "warpbreaks.tsv", sep = "\t", quote = FALSE, row.names = FALSE)
mw <- multinom(tension ~ breaks + wool, data = wb, trace = FALSE, reltol = 1e-14, maxit = 1000)
fullW <- -as.numeric(logLik(mw))
cw <- aggregate(n ~ breaks + wool + tension, data = cbind(wb, n = 1), FUN = sum)
satW <- -sum(cw$n * log(cw$n / ave(cw$n, cw$breaks, cw$wool, FUN = sum)))
Nw <- nrow(wb); Gw <- nrow(unique(wb[, c("breaks", "wool")])); dfLofW <- 2 * (Gw - 1) - 4
out("warpbreaks_refs.tsv", list(wb_lof = c(dfLofW, 2 * (Nw - Gw), 2 * (Nw - 1) - 4, fullW - satW, satW, fullW,
                                           2 * (fullW - satW), pchisq(2 * (fullW - satW), dfLofW, lower.tail = FALSE))))

## mtcars: vs on mpg and wt (two levels: logit of level 0 against level 1).
mt <- data.frame(vs = mtcars$vs, mpg = mtcars$mpg, wt = mtcars$wt, gear = mtcars$gear)
write.table(mt, "mtcars.tsv", sep = "\t", quote = FALSE, row.names = FALSE)
g <- glm(vs ~ mpg + wt, family = binomial, data = mt, control = list(epsilon = 1e-14, maxit = 100))
g0 <- glm(vs ~ 1, family = binomial, data = mt)
s <- list()
s$vs_est <- -coef(g)
s$vs_se <- sqrt(diag(vcov(g)))
s$vs_negll <- c(-as.numeric(logLik(g0)) + as.numeric(logLik(g)), -as.numeric(logLik(g)), -as.numeric(logLik(g0)))
# Profile-likelihood limits of -beta by uniroot, 95%.
nll <- function(fixed, val) {
  off <- val * mt[[fixed]]
  f <- if (fixed == "mpg") vs ~ wt else vs ~ mpg
  gg <- glm(f, family = binomial, data = mt, offset = off, control = list(epsilon = 1e-14, maxit = 100))
  -as.numeric(logLik(gg))
}
goal <- -as.numeric(logLik(g)) + qchisq(0.95, 1) / 2
lim <- function(v) {
  b <- coef(g)[v]; w <- 6 * sqrt(vcov(g)[v, v])
  f <- function(x) nll(v, x) - goal
  c(uniroot(f, c(b - w, b), tol = 1e-12)$root, uniroot(f, c(b, b + w), tol = 1e-12)$root)
}
lm_ <- lim("mpg"); lw <- lim("wt")
s$vs_lower <- c(-lm_[2], -lw[2]); s$vs_upper <- c(-lm_[1], -lw[1])
rng <- c(diff(range(mt$mpg)), diff(range(mt$wt)))
s$vs_odds <- c(exp(rng * -coef(g)[2:3]))
s$vs_prob0 <- 1 - fitted(g)
# The fit without the first ten cars (excluded rows).
gr <- glm(vs ~ mpg + wt, family = binomial, data = mt[-(1:10), ], control = list(epsilon = 1e-14, maxit = 100))
s$vs_est_rest <- -coef(gr)
# Ordinal gear (3, 4, 5) on mpg.
po <- polr(factor(gear, ordered = TRUE) ~ mpg, data = mt, control = list(reltol = 1e-14, maxit = 1000))
s$gear_mpg_est <- c(po$zeta, -coef(po))
out("mtcars_refs.tsv", s)

## Fit Y by X pairs: vs (nominal, two levels) and gear (ordinal) on mpg.
# Each row's marker stands half-way up its own level's band.
marker <- function(P, level) sapply(seq_along(level), function(i) {
  l <- level[i]; sum(P[i, seq_len(l - 1)]) + P[i, l] / 2 })
gp <- glm(vs ~ mpg, family = binomial, data = mt, control = list(epsilon = 1e-14, maxit = 100))
Pv <- cbind(1 - fitted(gp), fitted(gp))
pr <- list()
pr$pair_vs_est <- -coef(gp)
pr$pair_vs_marker <- marker(Pv, mt$vs + 1)
Pg <- predict(po, type = "probs")
pr$pair_gear_marker <- marker(Pg, as.integer(factor(mt$gear)))
out("pair_refs.tsv", pr)
