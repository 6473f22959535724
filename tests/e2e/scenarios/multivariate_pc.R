# R 4.2 reference of multivariate_pc_corr.scn, _cov.scn and _raw.scn
# (Rscript multivariate_pc.R): principal components of iris[, 1:4] on
# cor(X), cov(X) and cov(X) + n outer(c, c) (c = colMeans(X)), vectors
# with a non-negative sum; two factors rotated by varimax with Kaiser
# normalisation; the saved Prin columns scale(X) %*% V, sweep(X, 2, c) %*% V
# and X %*% V, the saved Factor columns the same centring times
# V[, 1:2] diag(1 / sqrt(lambda)) T (T the varimax rotation; for the
# correlations scale(X)). It writes multivariate_pc_<basis>.txt, the table
# as the scenarios save it: each saved value in 8 characters (the data's
# in 10), as many decimals
# as fit, trailing zeros dropped.
#
# On the uncentered basis one component carries 99.97% and the varimax
# criterion is nearly flat: R's varimax stops at 22 degrees, short of its
# maximum, so that basis's rotation is the angle that maximises the
# criterion (optimize), which lies at 44.59 degrees.
X <- as.matrix(read.table("multivariate_iris.txt", sep = "\t", header = TRUE, check.names = FALSE)); n <- nrow(X); cm <- colMeans(X)
signfix <- function(V) { for (j in seq_len(ncol(V))) if (sum(V[, j]) < 0) V[, j] <- -V[, j]; V }
crit <- function(A) { B <- A / sqrt(rowSums(A^2)); sum(apply(B^2, 2, var)) }
rotm <- function(t) matrix(c(cos(t), -sin(t), sin(t), cos(t)), 2)
cell <- function(x, w = 8) {
  s <- sapply(x, function(v) {
    for (d in 7:0) { t <- sub("\\.$", "", sub("0+$", "", formatC(v, format = "f", digits = d)))
      if (d == 0) t <- formatC(v, format = "f", digits = 0)
      if (nchar(t) <= w) return(t) }
    formatC(v, format = "g", digits = 3) })
  formatC(s, width = w)
}
bases <- list(corr = cor(X), cov = cov(X), raw = cov(X) + n * outer(cm, cm))
centre <- list(corr = scale(X), cov = sweep(X, 2, cm), raw = X)
for (b in names(bases)) {
  e <- eigen(bases[[b]], symmetric = TRUE); V <- signfix(e$vectors)
  cat("basis", b, "\n"); print(round(rbind(e$values, 100 * e$values / sum(e$values),
                                           cumsum(100 * e$values / sum(e$values))), 4)); print(round(V, 5))
  L <- V[, 1:2] %*% diag(sqrt(e$values[1:2]))
  T <- if (b == "raw") rotm(optimize(function(t) crit(L %*% rotm(t)), c(0, pi / 2), maximum = TRUE, tol = 1e-12)$maximum) else
    varimax(L, normalize = TRUE, eps = 1e-12)$rotmat
  cat("rotated loadings, rotation, communalities, scoring coefficients\n")
  print(signif(L %*% T, 7)); print(round(T, 5)); print(round(rowSums(L^2), 5))
  S <- V[, 1:2] %*% diag(1 / sqrt(e$values[1:2])) %*% T; print(signif(S, 7))
  P <- centre[[b]] %*% V[, 1:2]; F <- centre[[b]] %*% S
  mine <- readLines(paste0("multivariate_pc_", b, ".txt"))
  want <- c(paste(c(colnames(X), "Prin1", "Prin2", "Factor1", "Factor2"), collapse = "\t"),
            apply(cbind(apply(X, 2, cell, w = 10), apply(cbind(P, F), 2, cell)), 1, paste, collapse = "\t"))
  got <- do.call(rbind, strsplit(mine[-1], "\t")); ref <- do.call(rbind, strsplit(want[-1], "\t"))
  stopifnot(mine[1] == want[1], got[, 1:6] == ref[, 1:6],
            abs(as.numeric(got[, 7:8]) - as.numeric(ref[, 7:8])) < 1.5e-5)
  cat("multivariate_pc_", b, ".txt: data and Prin columns as R's, Factor columns within 1e-5\n", sep = "")
}

# Output:
# basis corr 
#         [,1]    [,2]    [,3]     [,4]
# [1,]  2.9185  0.9140  0.1468   0.0207
# [2,] 72.9624 22.8508  3.6689   0.5179
# [3,] 72.9624 95.8132 99.4821 100.0000
#          [,1]    [,2]     [,3]     [,4]
# [1,]  0.52107 0.37742 -0.71957 -0.26129
# [2,] -0.26935 0.92330  0.24438  0.12351
# [3,]  0.58041 0.02449  0.14213  0.80145
# [4,]  0.56486 0.06694  0.63427 -0.52360
# rotated loadings, rotation, communalities, scoring coefficients
#            [,1]        [,2]
# [1,]  0.9594013  0.04634512
# [2,] -0.1425400  0.98519120
# [3,]  0.9435720 -0.30561700
# [4,]  0.9319028 -0.25852940
#         [,1]     [,2]
# [1,] 0.94380 -0.33051
# [2,] 0.33051  0.94380
# [1] 0.92260 0.99092 0.98373 0.93528
#           [,1]        [,2]
# [1,] 0.4183425  0.27177550
# [2,] 0.1703803  0.96357840
# [3,] 0.3291225 -0.08811149
# [4,] 0.3352033 -0.04319521
# multivariate_pc_corr.txt: data and Prin columns as R's, Factor columns within 1e-5
# basis cov 
#         [,1]    [,2]    [,3]     [,4]
# [1,]  4.2282  0.2427  0.0782   0.0238
# [2,] 92.4619  5.3066  1.7103   0.5212
# [3,] 92.4619 97.7685 99.4788 100.0000
#          [,1]     [,2]     [,3]     [,4]
# [1,]  0.36139  0.65659 -0.58203  0.31549
# [2,] -0.08452  0.73016  0.59791 -0.31972
# [3,]  0.85667 -0.17337  0.07624 -0.47984
# [4,]  0.35829 -0.07548  0.54583  0.75366
# rotated loadings, rotation, communalities, scoring coefficients
#             [,1]        [,2]
# [1,]  0.80638600  0.08104691
# [2,] -0.05564777  0.39558380
# [3,]  1.65130200 -0.61930430
# [4,]  0.69018440 -0.26040790
#         [,1]     [,2]
# [1,] 0.95222 -0.30540
# [2,] 0.30540  0.95222
# [1] 0.65683 0.15958 3.11034 0.54417
#           [,1]       [,2]
# [1,] 0.5744097  1.2155080
# [2,] 0.4135287  1.4239500
# [3,] 0.2892260 -0.4623627
# [4,] 0.1191226 -0.1991182
# multivariate_pc_cov.txt: data and Prin columns as R's, Factor columns within 1e-5
# basis raw 
#           [,1]    [,2]    [,3]     [,4]
# [1,] 8860.2048  2.1833  0.0804   0.0238
# [2,]   99.9742  0.0246  0.0009   0.0003
# [3,]   99.9742 99.9988 99.9997 100.0000
#         [,1]     [,2]     [,3]     [,4]
# [1,] 0.76034 -0.25929 -0.50171  0.32085
# [2,] 0.39773 -0.53356  0.67564 -0.31724
# [3,] 0.48919  0.72531  0.05907 -0.48075
# [4,] 0.15615  0.34930  0.53695  0.75186
# rotated loadings, rotation, communalities, scoring coefficients
#          [,1]     [,2]
# [1,] 51.23628 49.97187
# [2,] 27.21464 25.72173
# [3,] 32.03953 33.09023
# [4,] 10.10481 10.68631
#          [,1]    [,2]
# [1,]  0.71214 0.70204
# [2,] -0.70204 0.71214
# [1] 5122.3447 1402.2439 2121.4951  216.3044
#            [,1]       [,2]
# [1,]  0.1289462 -0.1192947
# [2,]  0.2565114 -0.2541817
# [3,] -0.3409085  0.3532141
# [4,] -0.1647771  0.1695098
# multivariate_pc_raw.txt: data and Prin columns as R's, Factor columns within 1e-5
