# Hair by Eye (HairEyeColor summed over Sex) for contin_haireye.scn: writes
# the table as rows with a count column and prints the numbers its report
# shows. Run: Rscript contin_haireye.R
he <- margin.table(HairEyeColor, c(1, 2))  # Hair x Eye
d <- as.data.frame(HairEyeColor)
names(d) <- c("Hair", "Eye", "Sex", "Count")
write.table(d, "contin_haireye.txt", sep = "\t", row.names = FALSE, quote = FALSE)
N <- sum(he); ny <- rowSums(he); nx <- colSums(he)  # Y = Hair, X = Eye
ct <- suppressWarnings(chisq.test(he, correct = FALSE))
hT <- -sum(ny * log(ny / N)); hE <- -sum(t(he) * log(t(he) / nx))
cat("-LogLike", hT - hE, hE, hT, " RSquare (U)", round((hT - hE) / hT, 4), "\n")
cat("G2", round(2 * (hT - hE), 3), "Pearson", round(ct$statistic, 3), "\n")
print(round(ct$expected, 4)); print(round(100 * prop.table(he), 2))
P <- he / N; r <- rowSums(P); c <- colSums(P)
s <- svd((P - outer(r, c)) / sqrt(outer(r, c)))
cat("singular values", s$d[1:3], "\n")
# Stratified by Sex: the general association test (the fourth of the report)
print(mantelhaen.test(HairEyeColor))
