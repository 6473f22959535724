# R 4.2 reference of rows_exclude.scn's report (Rscript rows_exclude.R):
# heights.txt's first column without its first three rows, which the
# scenario excludes; its output, below, is what rows_exclude.expected shows
# to the digits printed (the 95% mean limits use the tabled t value).
x <- read.table("heights.txt", sep = "\t", header = TRUE)$Column.1[-(1:3)]
x <- x[!is.na(x)]
q <- quantile(x, c(1, .995, .975, .9, .75, .5, .25, .1, .025, .005, 0), type = 6, names = FALSE)
cat(sprintf("%.6f", q), sep = "\n")
n <- length(x); m <- mean(x); s <- sd(x); se <- s / sqrt(n); t <- qt(0.975, n - 1)
cat(format(c(m, s, se, m + t * se, m - t * se, n, n), digits = 9), sep = "\n")

# Output:
#   66.000000
#   66.000000
#   66.000000
#   65.200000
#   63.000000
#   61.000000
#   58.500000
#   51.800000
#   51.000000
#   51.000000
#   51.000000
#   60.29411765
#    4.17978328
#    1.01374635
#   62.44316391
#   58.14507139
#   17.00000000
#   17.00000000
