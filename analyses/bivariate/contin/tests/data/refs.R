# References for the contingency tests. Run: Rscript refs.R > refs.txt
# Tables are written as rows with a frequency column, levels coded 1, 2, ...
# in R's own level order; cells are listed X level by X level (x * nY + y).
out <- function(key, v) cat(key, format(as.vector(v), digits = 17), "\n")
byX <- function(m) as.vector(t(m))  # m has X as rows
writeFreq <- function(file, tab) {
  d <- as.data.frame(as.table(tab))
  for (j in seq_len(ncol(d) - 1)) d[[j]] <- as.integer(d[[j]])
  write.table(d, file, sep = "\t", row.names = FALSE, quote = FALSE)
}

# Hair by Eye: X = Eye, Y = Hair, summed over Sex.
he <- margin.table(HairEyeColor, c(2, 1))  # Eye x Hair
writeFreq("haireye.tab", he)
ct <- suppressWarnings(chisq.test(he, correct = FALSE))
N <- sum(he); nx <- rowSums(he); ny <- colSums(he)
out("he_count", byX(he))
out("he_expected", byX(ct$expected))
out("he_deviation", byX(he - ct$expected))
out("he_cellchi", byX(ct$residuals^2))
out("he_total", byX(100 * prop.table(he)))
out("he_row", byX(100 * prop.table(he, 1)))
out("he_col", byX(100 * prop.table(he, 2)))
out("he_xmarg", c(nx, 100 * nx / N))
out("he_ymarg", c(ny, 100 * ny / N))
hT <- -sum(ny * log(ny / N))
hE <- -sum(he * log(he / nx))  # he / nx divides each X row by its total
out("he_loglike", c(hT - hE, hE, hT))
out("he_u", (hT - hE) / hT)
G2 <- 2 * (hT - hE)
df <- (nrow(he) - 1) * (ncol(he) - 1)
out("he_chi", c(G2, ct$statistic, pchisq(G2, df, lower.tail = FALSE), ct$p.value))
# corrected total: the count less the Y levels plus 1
out("he_df", c(df, N - ncol(he) + 1 - df, N - ncol(he) + 1, N))

# Correspondence analysis of the same table: singular values and the
# principal coordinates (signs are arbitrary).
P <- he / N; r <- rowSums(P); c <- colSums(P)
S <- (P - outer(r, c)) / sqrt(outer(r, c))
s <- svd(S)
k <- min(dim(he)) - 1
out("ca_sv", s$d[1:k])
out("ca_inertia", s$d[1:k]^2)
out("ca_portion", s$d[1:k]^2 / sum(s$d[1:k]^2))
for (d in 1:2) {
  out(paste0("ca_x", d), s$u[, d] / sqrt(r) * s$d[d])
  out(paste0("ca_y", d), s$v[, d] / sqrt(c) * s$d[d])
}

# Kappa: X rows, Y columns, the same level names on both sides. Its
# variance by the delta method on the multinomial cell proportions.
km <- matrix(c(20, 5, 1, 4, 15, 3, 2, 3, 12), 3)
writeFreq("kappa.tab", km)
kn <- sum(km); p <- km / kn
kappaOf <- function(v) {
  q <- matrix(v, 3); po <- sum(diag(q)); pe <- sum(rowSums(q) * colSums(q))
  (po - pe) / (1 - pe)
}
v <- as.vector(p); g <- numeric(9); h <- 1e-6
for (i in 1:9) { a <- v; b <- v; a[i] <- a[i] + h; b[i] <- b[i] - h; g[i] <- (kappaOf(a) - kappaOf(b)) / (2 * h) }
# exact gradient of the ratio, checked against the numeric one above
po <- sum(diag(p)); pe <- sum(rowSums(p) * colSums(p))
ge <- matrix(0, 3, 3)
for (i in 1:3) for (j in 1:3)
  ge[i, j] <- ((i == j) * (1 - pe) - (1 - po) * (colSums(p)[i] + rowSums(p)[j])) / (1 - pe)^2
stopifnot(max(abs(as.vector(ge) - g)) < 1e-6)
vk <- (sum(as.vector(ge)^2 * v) - sum(as.vector(ge) * v)^2) / kn
out("kappa", c(kappaOf(v), sqrt(vk)))

# Fisher's exact test: rows X, first cell X level 1 with Y level 1.
ft <- function(key, cells) {
  m <- matrix(cells, 2, byrow = TRUE)
  out(key, c(fisher.test(m, alternative = "less")$p.value,
             fisher.test(m, alternative = "greater")$p.value,
             fisher.test(m)$p.value))
}
ft("fisher_3113", c(3, 1, 1, 3))
ft("fisher_10_2_3_15", c(10, 2, 3, 15))
ft("fisher_0550", c(0, 5, 5, 0))
ft("fisher_2000", c(520, 480, 470, 530))
ft("fisher_2222", c(2, 2, 2, 2))
ft("fisher_1_9_11_3", c(1, 9, 11, 3))

# CMH: Admit by Gender, strata Dept (X = Gender, Y = Admit).
ucb <- aperm(UCBAdmissions, c(2, 1, 3))  # Gender x Admit x Dept
writeFreq("ucb.tab", ucb)
mh <- mantelhaen.test(ucb, correct = FALSE)
out("ucb_mh", c(mh$statistic, mh$p.value))

# The four generalized tests G' V^-1 G of a 3 x 3 x 2 table, with scores
# 0, 1, ... and contrasts against the last level.
cmh <- function(tab, A, B) {
  G <- 0; V <- 0
  for (h in seq_len(dim(tab)[3])) {
    n <- tab[, , h]; nh <- sum(n)
    if (nh <= 1) next
    px <- rowSums(n) / nh; qy <- colSums(n) / nh
    E <- outer(px, qy) * nh
    G <- G + as.vector(A %*% (n - E) %*% t(B))       # index (i, j), j fastest after t()
    Vx <- A %*% (diag(px, length(px)) - outer(px, px)) %*% t(A)
    Vy <- B %*% (diag(qy, length(qy)) - outer(qy, qy)) %*% t(B)
    V <- V + nh^2 / (nh - 1) * kronecker(Vx, Vy)
  }
  # as.vector of the ka x kb matrix runs i fastest; kronecker(Vx, Vy) runs j fastest
  G <- as.vector(t(matrix(G, nrow(A))))
  s <- as.numeric(t(G) %*% solve(V, G))
  c(s, length(G), pchisq(s, length(G), lower.tail = FALSE))
}
scores <- function(L) matrix(0:(L - 1), 1)
contr <- function(L) cbind(diag(L - 1), -1)
t3 <- array(c(12, 5, 3, 7, 9, 4, 2, 6, 11,
              8, 4, 6, 5, 10, 3, 3, 4, 9), c(3, 3, 2))  # X x Y x stratum
writeFreq("cmh332.tab", t3)
out("cmh332_1", cmh(t3, scores(3), scores(3)))
out("cmh332_2", cmh(t3, contr(3), scores(3)))
out("cmh332_3", cmh(t3, scores(3), contr(3)))
out("cmh332_4", cmh(t3, contr(3), contr(3)))
# general association agrees with R's own generalized test
out("cmh332_r", mantelhaen.test(t3)$statistic)

# One stratum: test 1 is (N - 1) r^2 of the scores, test 4 of a 2 by 2
# table (N - 1) / N times Pearson's chi-square.
one <- t3[, , 1]; n1 <- sum(one)
xs <- rep(row(one) - 1, one); ys <- rep(col(one) - 1, one)
out("one_corr", (n1 - 1) * cor(xs, ys)^2)
two <- matrix(c(10, 4, 6, 12), 2, byrow = TRUE)
writeFreq("two.tab", two)
out("two_mh", (sum(two) - 1) / sum(two) * chisq.test(two, correct = FALSE)$statistic)
