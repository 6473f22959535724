# R 4.2 check of the columns cluster_hier_save.scn and cluster_kmeans_save.scn
# save (Rscript cluster_save.R, beside the files it reads):
# - cluster_hier_save.txt, the clusters of scale(USArrests) by average
#   linkage at the first cut (40 joins of 50, so 10 clusters), is
#   cutree(hclust(dist(Z)^2, "average"), 10) up to the numbering;
# - cluster_kmeans_clusters.txt and cluster_kmeans_distance.txt, after Go
#   on iris[, 1:4] standardised from the seeds the report shows, are
#   kmeans(algorithm = "Lloyd")'s partition and each row's distance to its
#   centre in standardised units, to the 6 decimals the column shows;
# - cluster_kmeans_rows.txt colours each row (cluster - 1) mod 12 + 3.
num <- function(f) as.numeric(trimws(readLines(f)[-1]))
same <- function(a, b) { t <- table(a, b) > 0; all(rowSums(t) == 1) && all(colSums(t) == 1) }
U <- read.table("cluster_usarrests.txt", sep = "\t", header = TRUE, check.names = FALSE)
Z <- scale(as.matrix(U[, 2:5]))
ref <- cutree(hclust(dist(Z)^2, "average"), 10)
stopifnot(same(ref, num("cluster_hier_save.txt")))
X <- as.matrix(read.table("cluster_iris.txt", sep = "\t", header = TRUE)); s <- apply(X, 2, sd)
Zi <- sweep(X, 2, s, "/")
seeds <- rbind(c(7.7, 2.6, 6.9, 2.3), c(4.5, 2.3, 1.3, 0.3), c(5.7, 4.4, 1.5, 0.4))
fit <- kmeans(Zi, sweep(seeds, 2, s, "/"), algorithm = "Lloyd", iter.max = 100)
d <- sqrt(rowSums((Zi - fit$centers[fit$cluster, ])^2))
kc <- num("cluster_kmeans_clusters.txt")
stopifnot(kc == fit$cluster, abs(num("cluster_kmeans_distance.txt") - d) <= 5e-7)
rows <- read.table("cluster_kmeans_rows.txt", sep = "\t", header = TRUE)
stopifnot(rows$Color == (kc - 1) %% 12 + 3)
print(table(cutree = ref, saved = num("cluster_hier_save.txt")))
print(fit$size)
cat("all columns agree with R\n")

# Output (the last lines):
# [1] 55 46 49
# all columns agree with R
