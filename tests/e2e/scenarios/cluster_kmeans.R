# R 4.2 reference of cluster_kmeans.scn (Rscript cluster_kmeans.R): k-means
# of iris[, 1:4] standardised, by Lloyd's iterations from the program's
# seeds (shown by the report before Go), for 3 and then 2 clusters. Per
# cluster: size, largest distance to the centre (standardised units), the
# offset sqrt(T - 2 log(n_c + 0.5)) with T = p log(2 pi) + 2 log(N + k/2) +
# sum log(pooled_j), then means and standard deviations. Its output, below,
# is what cluster_kmeans_go.expected and cluster_kmeans_two.expected show to
# the digits printed.
X <- as.matrix(read.table("cluster_iris.txt", sep = "\t"))
s <- apply(X, 2, sd)
Z <- sweep(X, 2, s, "/")
run <- function(seeds) {
  fit <- kmeans(Z, sweep(seeds, 2, s, "/"), algorithm = "Lloyd", iter.max = 100)
  k <- nrow(seeds); p <- ncol(X); N <- nrow(X); cl <- fit$cluster
  means <- t(sapply(1:k, function(c) colMeans(X[cl == c, , drop = FALSE])))
  sds <- t(sapply(1:k, function(c) apply(X[cl == c, , drop = FALSE], 2, sd)))
  d <- sqrt(rowSums((Z - fit$centers[cl, , drop = FALSE])^2))
  ssw <- mean(sapply(1:p, function(j) sum((X[, j] - means[cl, j])^2)))
  T <- p * log(2 * pi) + 2 * log(N + k / 2) + p * log(sqrt(ssw / (N - 1)))
  print(signif(cbind(size = fit$size, radius = sapply(1:k, function(c) max(d[cl == c])),
                     offset = sqrt(T - 2 * log(fit$size + 0.5))), 9))
  print(signif(means, 9)); print(signif(sds, 9))
}
run(rbind(c(7.7, 2.6, 6.9, 2.3), c(4.5, 2.3, 1.3, 0.3), c(5.7, 4.4, 1.5, 0.4)))
run(rbind(c(7.9, 3.8, 6.4, 2), c(5, 2, 3.5, 1)))

# Output:
#        size   radius   offset
#   [1,]   55 2.304591 2.393022
#   [2,]   46 2.695853 2.465850
#   [3,]   49 2.337470 2.440363
#              V1       V2       V3       V4
#   [1,] 6.696364 3.060000 5.418182 1.938182
#   [2,] 5.704348 2.634783 4.215217 1.332609
#   [3,] 5.016327 3.451020 1.465306 0.244898
#               V1        V2        V3        V4
#   [1,] 0.5080696 0.2600570 0.6354033 0.3380176
#   [2,] 0.4210867 0.2626509 0.7039468 0.3120216
#   [3,] 0.3484172 0.3458820 0.1738666 0.1061862
#        size   radius   offset
#   [1,]  100 3.056609 2.339110
#   [2,]   50 2.661639 2.616831
#           V1    V2    V3    V4
#   [1,] 6.262 2.872 4.906 1.676
#   [2,] 5.006 3.428 1.462 0.246
#               V1        V2        V3        V4
#   [1,] 0.6628344 0.3327510 0.8255785 0.4247685
#   [2,] 0.3524897 0.3790644 0.1736640 0.1053856
