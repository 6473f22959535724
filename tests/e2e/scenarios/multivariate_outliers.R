# R 4.2 reference of multivariate_outliers.scn (Rscript
# multivariate_outliers.R): mtcars's mpg, disp and hp; each row's
# Mahalanobis distance sqrt(mahalanobis(X, colMeans(X), cov(X))), its
# jackknife distance from the mean and covariance of the other rows, and
# the plots' line sqrt(k qf(.95, k, n - k - 1)). It writes
# multivariate_mahal.txt and multivariate_jack.txt as the scenario saves
# the columns: the name, then each value in 8 characters with as many
# decimals as fit, trailing zeros dropped, lines ended by CR LF.
X <- as.matrix(read.table("multivariate_mtcars.txt", sep = "\t", header = TRUE, check.names = FALSE))[, 1:3]
k <- ncol(X); n <- nrow(X)
cell <- function(v) {
  for (d in 7:0) { t <- formatC(v, format = "f", digits = d)
    if (d > 0) t <- sub("\\.$", "", sub("0+$", "", t))
    if (nchar(t) <= 8) return(formatC(t, width = 8)) }
}
put <- function(name, x, f) writeBin(charToRaw(paste0(paste(c(name, sapply(x, cell)), collapse = "\r\n"), "\r\n")), f)
mahal <- sqrt(mahalanobis(X, colMeans(X), cov(X)))
jack <- sapply(1:n, function(i) sqrt(mahalanobis(X[i, ], colMeans(X[-i, ]), cov(X[-i, ]))))
put("Mahal. Distance", mahal, "multivariate_mahal.txt")
put("Jackknife Distance", jack, "multivariate_jack.txt")
print(signif(cbind(mahal, jack), 7))
cat("line", sqrt(k * qf(0.95, k, n - k - 1)), "\n")

# Output:
#           mahal      jack
#  [1,] 0.9213683 0.9491351
#  [2,] 0.9213683 0.9491351
#  [3,] 1.2583770 1.3129300
#  [4,] 1.2474200 1.3008700
#  [5,] 1.6390520 1.7442560
#  [6,] 1.4121240 1.4840910
#  [7,] 1.4540720 1.5314650
#  [8,] 1.3332100 1.3957730
#  [9,] 0.8937007 0.9198426
# [10,] 1.2362020 1.2885420
# [11,] 1.6678910 1.7780510
# [12,] 0.6940174 0.7104760
# [13,] 0.5252963 0.5358915
# [14,] 1.0156380 1.0495350
# [15,] 2.2696820 2.5321900
# [16,] 2.0302090 2.2195550
# [17,] 1.9732460 2.1478480
# [18,] 2.2718190 2.5350690
# [19,] 1.7695930 1.8986890
# [20,] 2.6456620 3.0677930
# [21,] 1.3800910 1.4481180
# [22,] 1.2510910 1.3049090
# [23,] 1.2448750 1.2980720
# [24,] 1.4808640 1.5618830
# [25,] 2.3945630 2.7033470
# [26,] 1.2861880 1.3436190
# [27,] 0.9877628 1.0197480
# [28,] 2.1701090 2.3998730
# [29,] 1.9708580 2.1448630
# [30,] 1.8742180 2.0253490
# [31,] 3.8406340 5.4674520
# [32,] 1.3416580 1.4051800
# line 2.973223 
