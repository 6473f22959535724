# References for the spinning plot's automatic scale and home coordinates.
# Run: Rscript scale.R   (writes randu.txt and scale.txt)
write.table(randu, "randu.txt", sep = "\t", quote = FALSE, row.names = FALSE)
out <- file("scale.txt", "w")
put <- function(key, v) writeLines(paste(key, paste(format(v, digits = 17), collapse = " ")), out)
cols <- list(x = randu$x, y = randu$y, z = randu$z, xoff = randu$x + 1e9)
for (k in names(cols)) {
  x <- cols[[k]]
  centre <- mean(x)
  upper <- centre + max(abs(range(x) - centre), 3 * sd(x))
  scale <- 1 / (upper - centre)
  put(paste0(k, "_stats"), c(mean(x), sd(x), min(x), max(x)))
  put(paste0(k, "_dialog"), c(centre, upper))
  t <- (x - centre) * scale * 9459
  put(paste0(k, "_home"), ifelse(t > -18918 & t < 18918, trunc(t), -32767))
}
close(out)
