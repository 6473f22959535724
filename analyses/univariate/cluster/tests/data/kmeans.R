# References for the k-means tests (R 4.2):  Rscript kmeans.R
# Writes iris.tab and faithful.tab, and kmeans.txt: for each case the
# partition Go ends at, as Lloyd's iterations give it from the program's
# seeds (the rows the seeding keeps, in seed order), with the sizes, means,
# standard deviations (divisor n - 1), radii (largest member distance, in
# the units of the distance used: divided by the column standard
# deviations when standardising) and each row's distance to its centre.
# The offsets follow the pass's rule: T = p log(2 pi) + 2 log(N + k/2) +
# sum log(pooled_j), pooled_j = sqrt(SSW_j / (N - 1)) (with standardising
# every SSW_j is first replaced by their mean), offset = sqrt(T - 2 log(n_c + 0.5)).
write.table(iris[, 1:4], "iris.tab", sep = "\t", quote = FALSE, row.names = FALSE)
write.table(faithful, "faithful.tab", sep = "\t", quote = FALSE, row.names = FALSE)
cases <- list(
  list(name = "iris3", X = as.matrix(iris[, 1:4]), std = TRUE,
       seeds = rbind(c(7.7, 2.6, 6.9, 2.3), c(4.5, 2.3, 1.3, 0.3), c(5.7, 4.4, 1.5, 0.4))),
  list(name = "iris4", X = as.matrix(iris[, 1:4]), std = FALSE,
       seeds = rbind(c(5.8, 4, 1.2, 0.2), c(7.7, 3.8, 6.7, 2.2), c(4.5, 2.3, 1.3, 0.3), c(4.9, 2.5, 4.5, 1.7))),
  list(name = "faithful2", X = as.matrix(faithful), std = TRUE,
       seeds = rbind(c(5.1, 96), c(1.983, 43))),
  list(name = "faithful5", X = as.matrix(faithful), std = FALSE,
       seeds = rbind(c(4.5, 83), c(1.983, 43), c(2.383, 71), c(1.85, 58), c(5.1, 96))))
out <- file("kmeans.txt", "w")
put <- function(name, key, v) cat(name, key, sprintf("%.17g", v), "\n", file = out)
for (cs in cases) {
  X <- cs$X
  s <- if (cs$std) apply(X, 2, sd) else rep(1, ncol(X))
  Z <- sweep(X, 2, s, "/")
  fit <- kmeans(Z, sweep(cs$seeds, 2, s, "/"), algorithm = "Lloyd", iter.max = 100)
  k <- nrow(cs$seeds); p <- ncol(X); N <- nrow(X)
  cl <- fit$cluster
  means <- t(sapply(1:k, function(c) colMeans(X[cl == c, , drop = FALSE])))
  sds <- t(sapply(1:k, function(c) apply(X[cl == c, , drop = FALSE], 2, sd)))
  d <- sqrt(rowSums((Z - fit$centers[cl, , drop = FALSE])^2))
  radius <- sapply(1:k, function(c) max(d[cl == c]))
  ssw <- sapply(1:p, function(j) sum((X[, j] - means[cl, j])^2))
  if (cs$std) ssw <- rep(mean(ssw), p)
  pooled <- sqrt(ssw / (N - 1))
  T <- p * log(2 * pi) + 2 * log(N + k / 2) + sum(log(pooled))
  offset <- sqrt(pmax(T - 2 * log(fit$size + 0.5), 0))
  cat(cs$name, "cluster", cl, "\n", file = out)
  put(cs$name, "size", fit$size)
  put(cs$name, "means", t(means))
  put(cs$name, "sds", t(sds))
  put(cs$name, "radius", radius)
  put(cs$name, "dist", d)
  put(cs$name, "offset", offset)
}
close(out)
