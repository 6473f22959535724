# Reference parts for tern_test: each plottable row of tern_rows_in.txt
# scaled to sum to 1 by R's prop.table. Run: Rscript tern_rows.R
x <- read.table("tern_rows_in.txt", header = TRUE, na.strings = ".")
ok <- complete.cases(x) & apply(x >= 0, 1, all) & rowSums(x) > 0
p <- prop.table(as.matrix(x[ok, ]), 1)
out <- data.frame(row = which(ok) - 1, a = p[, 1], b = p[, 2], c = p[, 3])
write.table(format(out, digits = 17), "tern_rows_ref.txt", quote = FALSE, row.names = FALSE, sep = "\t")
