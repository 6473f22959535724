# References of the variability tests, from base R's aov (sums of squares,
# degrees of freedom, mean squares), solve() of the expected-mean-square
# rows for the variance components, pf for the probabilities, the
# Satterthwaite formula for synthetic denominators, and nlme's lme for the
# nested components. Rscript refs.R writes the data files and refs.txt.
library(nlme)
out <- file("refs.txt", "w")
put <- function(key, x) writeLines(paste(key, paste(format(x, digits = 15), collapse = " ")), out)
save <- function(d, name) write.table(d, name, sep = "\t", quote = FALSE, row.names = FALSE)

# Sums of squares, df and mean squares of an aov, rows in the order given.
tab <- function(fit, rows) {
  s <- summary(fit)[[1]]
  rn <- trimws(rownames(s))
  i <- match(rows, rn)
  list(ss = s[i, "Sum Sq"], df = s[i, "Df"], ms = s[i, "Mean Sq"])
}
ratio <- function(ss, L, N, E) {
  n <- N / L
  T <- (n - 1) / n * E + ss / (n * (L - 1))
  sqrt(2 * T / E - 1)
}
sat <- function(m, f) sum(m[1:2], -m[3])^2 / sum(m^2 / f)
emit <- function(key, a, M, fden, dden, ratios, ddf = NULL) {
  comp <- solve(M, a$ms)
  put(paste0(key, ".ss"), a$ss)
  put(paste0(key, ".df"), a$df)
  put(paste0(key, ".ms"), a$ms)
  put(paste0(key, ".comp"), comp)
  put(paste0(key, ".f"), fden)
  put(paste0(key, ".p"), pf(fden, a$df[seq_along(fden)], dden, lower.tail = FALSE))
  put(paste0(key, ".ratio"), ratios)
  if (!is.null(ddf)) put(paste0(key, ".ddf"), ddf)
  comp
}

# Model 2 on warpbreaks: operators = wool, parts = tension, 9 trials.
w <- warpbreaks
save(data.frame(O = w$wool, P = w$tension, y = w$breaks), "warp.txt")
save(data.frame(O = w$wool, P = w$tension, y = w$breaks + 1e6), "warp_shifted.txt")
a <- tab(aov(breaks ~ wool * tension, w), c("wool", "tension", "wool:tension", "Residuals"))
r <- 9; A <- 3; B <- 2
M <- rbind(c(r * A, 0, r, 1), c(0, r * B, r, 1), c(0, 0, r, 1), c(0, 0, 0, 1))
ms <- a$ms
comp <- emit("m2", a, M, c(ms[1] / ms[3], ms[2] / ms[3], ms[3] / ms[4]), c(a$df[3], a$df[3], a$df[4]),
             c(ratio(a$ss[1], B, 54, ms[4]), ratio(a$ss[2], A, 54, ms[4])))
K <- 5.15; tol <- 50
sp <- function(v) if (v < 0) 0 else sqrt(v) * K
g <- c(sp(comp[4]), sp(comp[1]), sp(comp[3]))
rr <- sqrt(sum(g^2)); pv <- sp(comp[2]); tv <- sqrt(pv^2 + rr^2)
put("m2.gage", c(g, rr, pv, tv, K, tol))
put("m2.gagetol", c(g, rr, pv) * 100 / tol)

# Model 3: tension nested in wool; lme's REML components agree when positive.
a <- tab(aov(breaks ~ wool / tension, w), c("wool", "wool:tension", "Residuals"))
m <- 3
M <- rbind(c(m * r, r, 1), c(0, r, 1), c(0, 0, 1))
ms <- a$ms
emit("m3", a, M, c(ms[1] / ms[2], ms[2] / ms[3]), c(a$df[2], a$df[3]), ratio(a$ss[1], B, 54, ms[3]))
fit <- lme(breaks ~ 1, random = ~ 1 | wool / tension, data = w)
v <- as.numeric(VarCorr(fit)[c(2, 4, 5), 1])
put("m3.lme", v)

# Model 1: one factor, seeded.
set.seed(1)
d <- data.frame(P = factor(rep(paste0("p", 1:4), each = 3)))
d$y <- round(rnorm(12, 10 + as.integer(d$P), 1), 3)
save(d, "one.txt")
a <- tab(aov(y ~ P, d), c("P", "Residuals"))
M <- rbind(c(3, 1), c(0, 1))
emit("m1", a, M, a$ms[1] / a$ms[2], a$df[2], ratio(a$ss[1], 4, 12, a$ms[2]))

# Three factors: 2 operators, 3 parts, 2 instruments, 2 trials.
set.seed(7)
d <- expand.grid(t = 1:2, I = c("i1", "i2"), P = c("p1", "p2", "p3"), O = c("A", "B"))
d$y <- round(20 + 2 * as.integer(factor(d$P)) + 0.7 * (d$O == "B") + 0.4 * (d$I == "i2") +
             rnorm(nrow(d), 0, 0.6), 3)
save(d[, c("O", "P", "I", "y")], "three.txt")
N <- nrow(d); r <- 2; a3 <- 3; b3 <- 2; c3 <- 2

# Model 4: all crossed.
a <- tab(aov(y ~ O * P * I, d), c("O", "P", "O:P", "I", "O:I", "P:I", "O:P:I", "Residuals"))
ms <- a$ms; f <- a$df
M <- matrix(0, 8, 8); M[, 8] <- 1
M[1, c(1, 3, 5, 7)] <- c(r * c3 * a3, r * c3, r * a3, r)
M[2, c(2, 3, 6, 7)] <- c(r * c3 * b3, r * c3, r * b3, r)
M[3, c(3, 7)] <- c(r * c3, r)
M[4, c(4, 5, 6, 7)] <- c(r * b3 * a3, r * a3, r * b3, r)
M[5, c(5, 7)] <- c(r * a3, r)
M[6, c(6, 7)] <- c(r * b3, r)
M[7, 7] <- r
den <- c(ms[5] + ms[3] - ms[7], ms[6] + ms[3] - ms[7], ms[7], ms[6] + ms[5] - ms[7], ms[7], ms[7], ms[8])
ddf <- c(sat(ms[c(5, 3, 7)], f[c(5, 3, 7)]), sat(ms[c(6, 3, 7)], f[c(6, 3, 7)]), f[7],
         sat(ms[c(6, 5, 7)], f[c(6, 5, 7)]), f[7], f[7], f[8])
emit("m4", a, M, ms[1:7] / den, ddf,
     c(ratio(a$ss[1], b3, N, ms[8]), ratio(a$ss[2], a3, N, ms[8]), ratio(a$ss[4], c3, N, ms[8])), ddf)

# Model 7: O and P crossed, I nested in O and P.
a <- tab(aov(y ~ O * P + O:P:I, d), c("O", "P", "O:P", "O:P:I", "Residuals"))
ms <- a$ms; k <- 2
M <- rbind(c(a3 * k * r, 0, k * r, r, 1), c(0, k * r * b3, k * r, r, 1), c(0, 0, k * r, r, 1),
           c(0, 0, 0, r, 1), c(0, 0, 0, 0, 1))
emit("m7", a, M, c(ms[1] / ms[3], ms[2] / ms[3], ms[3] / ms[4], ms[4] / ms[5]), c(a$df[3], a$df[3], a$df[4], a$df[5]),
     c(ratio(a$ss[1], b3, N, ms[5]), ratio(a$ss[2], a3, N, ms[5])))

# Nested layouts: each operator its own three parts.
dn <- d
dn$P <- paste0(dn$O, dn$P)
save(dn[, c("O", "P", "I", "y")], "nested.txt")
m <- 3
# Model 5: I within P within O.
a <- tab(aov(y ~ O / P / I, dn), c("O", "O:P", "O:P:I", "Residuals"))
ms <- a$ms
M <- rbind(c(k * m * r, k * r, r, 1), c(0, k * r, r, 1), c(0, 0, r, 1), c(0, 0, 0, 1))
emit("m5", a, M, c(ms[1] / ms[2], ms[2] / ms[3], ms[3] / ms[4]), c(a$df[2], a$df[3], a$df[4]),
     ratio(a$ss[1], b3, N, ms[4]))
fit <- lme(y ~ 1, random = ~ 1 | O / P / I, data = dn)
put("m5.lme", as.numeric(VarCorr(fit)[c(2, 4, 6, 7), 1]))
# Model 6: P within O, I crossed with both.
a <- tab(aov(y ~ O / P + I + O:I + O:P:I, dn), c("O", "O:P", "I", "O:I", "O:P:I", "Residuals"))
ms <- a$ms; f <- a$df
M <- matrix(0, 6, 6); M[, 6] <- 1
M[1, c(1, 2, 4, 5)] <- c(m * r * c3, r * c3, m * r, r)
M[2, c(2, 5)] <- c(r * c3, r)
M[3, c(3, 4, 5)] <- c(m * r * b3, m * r, r)
M[4, c(4, 5)] <- c(m * r, r)
M[5, 5] <- r
den <- c(ms[4] + ms[2] - ms[5], ms[5], ms[4], ms[5], ms[6])
ddf <- c(sat(ms[c(4, 2, 5)], f[c(4, 2, 5)]), f[5], f[4], f[5], f[6])
emit("m6", a, M, ms[1:5] / den, ddf, c(ratio(a$ss[1], b3, N, ms[6]), ratio(a$ss[3], c3, N, ms[6])), ddf)
# Model 3 with every component positive: lme's REML components equal the
# ANOVA ones for balanced data.
set.seed(11)
d3 <- expand.grid(t = 1:3, P = 1:3, O = c("A", "B", "C", "D"))
d3$P <- paste0(d3$O, d3$P)
oe <- c(A = 0, B = 3, C = -2, D = 5)
pe <- setNames(rnorm(12, 0, 1.5), unique(d3$P))
d3$y <- round(50 + oe[as.character(d3$O)] + pe[d3$P] + rnorm(nrow(d3), 0, 0.5), 3)
save(d3[, c("O", "P", "y")], "nested2.txt")
a <- tab(aov(y ~ O / P, d3), c("O", "O:P", "Residuals"))
ms <- a$ms
M <- rbind(c(3 * 3, 3, 1), c(0, 3, 1), c(0, 0, 1))
emit("m3b", a, M, c(ms[1] / ms[2], ms[2] / ms[3]), c(a$df[2], a$df[3]), ratio(a$ss[1], 4, 36, ms[3]))
fit <- lme(y ~ 1, random = ~ 1 | O / P, data = d3)
put("m3b.lme", as.numeric(VarCorr(fit)[c(2, 4, 5), 1]))
close(out)
