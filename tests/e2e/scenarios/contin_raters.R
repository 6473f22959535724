# Two raters of eight cases for contin_raters.scn: writes the table as rows
# with a count column and prints what the report shows: Fisher's exact test
# (left is P(first cell <= 3)), kappa with its delta-method standard error
# and the chi-squares. Run: Rscript contin_raters.R
m <- matrix(c(3, 1, 1, 3), 2, byrow = TRUE, dimnames = list(First = c("no", "yes"), Second = c("no", "yes")))
d <- as.data.frame(as.table(m))
names(d) <- c("First", "Second", "Count")
write.table(d, "contin_raters.txt", sep = "\t", row.names = FALSE, quote = FALSE)
cat("Fisher", fisher.test(m, alternative = "less")$p.value, fisher.test(m, alternative = "greater")$p.value,
    fisher.test(m)$p.value, "\n")
p <- m / sum(m); po <- sum(diag(p)); r <- rowSums(p); c <- colSums(p); pe <- sum(r * c)
k <- (po - pe) / (1 - pe)
g <- outer(1:2, 1:2, function(i, j) ((i == j) * (1 - pe) - (1 - po) * (c[i] + r[j])) / (1 - pe)^2)
cat("kappa", k, "se", sqrt((sum(g^2 * p) - sum(g * p)^2) / sum(m)), "\n")
ct <- chisq.test(m, correct = FALSE)
n <- sum(m); hT <- -sum(colSums(m) * log(colSums(m) / n)); hE <- -sum(m * log(m / rowSums(m)))
cat("G2", 2 * (hT - hE), "Pearson", ct$statistic, "p", pchisq(2 * (hT - hE), 1, lower.tail = FALSE), ct$p.value, "\n")
