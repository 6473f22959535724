# References for the spinning plot's principal components, factors, rays
# and saved columns on USArrests.
# Run: Rscript prcomp.R   (writes usarrests.txt and prcomp.txt)
X <- USArrests
write.table(X, "usarrests.txt", sep = "\t", quote = FALSE, row.names = FALSE)
out <- file("prcomp.txt", "w")
put <- function(key, v) writeLines(paste(key, paste(format(v, digits = 17), collapse = " ")), out)
p <- prcomp(X, scale. = TRUE)
k <- ncol(X)
put("eigval", p$sdev^2)
for (i in 1:k) put(paste0("eigvec", i), p$rotation[, i])
for (i in 1:k) put(paste0("score", i), p$x[, i])
for (i in 1:k) put(paste0("stdscore", i), p$x[, i] / p$sdev[i])
# Homes of the components: score * 9459 / m, m the largest |score| (at least 3).
m <- max(3, max(abs(p$x)))
put("m", m)
for (i in 1:3) put(paste0("home", i), trunc(p$x[, i] * 9459 / m))
# Rays with the three first columns on the axes: ray j on the axis of
# column i is rotation[i, j] * sdev[j] * (sd_i * scale_i * 3) * 9459.
for (i in 1:3) {
  x <- X[, i]
  centre <- mean(x)
  r <- max(abs(range(x) - centre), 3 * sd(x))
  s <- sd(x) * (1 / r) * 3
  put(paste0("ray", i), trunc(p$rotation[i, ] * p$sdev * s * 9459))
}
# Two varimax factors of the loadings.
for (n in 2:3) {
  v <- varimax(p$rotation[, 1:n] %*% diag(p$sdev[1:n]))
  for (t in 1:n) put(paste0("varimax", n, "_", t), v$loadings[, t])
}
close(out)
