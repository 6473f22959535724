# References for the hierarchical clustering tests (R 4.2):
#   Rscript hier.R   (writes usarrests.tab and hier.txt here)
# Join distances in join order, the $merge matrix and cutree at 10 clusters,
# for the five linkage methods on scale(USArrests).
X <- scale(USArrests)
write.table(data.frame(State = rownames(USArrests), USArrests), "usarrests.tab",
            sep = "\t", quote = FALSE, row.names = FALSE)
d <- dist(X)
d2 <- d^2
fits <- list(
  average = list(h = hclust(d2, "average"), f = sqrt),
  centroid = list(h = hclust(d2, "centroid"), f = sqrt),
  ward = list(h = hclust(d2 / 2, "ward.D"), f = sqrt),
  single = list(h = hclust(d, "single"), f = identity),
  complete = list(h = hclust(d, "complete"), f = identity))
out <- file("hier.txt", "w")
for (m in names(fits)) {
  h <- fits[[m]]$h
  cat(m, "height", sprintf("%.17g", fits[[m]]$f(h$height)), "\n", file = out)
  cat(m, "merge1", h$merge[, 1], "\n", file = out)
  cat(m, "merge2", h$merge[, 2], "\n", file = out)
  cat(m, "cut10", cutree(h, 10), "\n", file = out)
}
close(out)
