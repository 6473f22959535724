# R 4.2 reference of dist_cont.scn's report (Rscript dist_cont.R); its
# output, below, is what dist_cont.expected shows to the digits printed.
x <- read.table("heights.txt", sep = "\t", header = TRUE)$Column.1
x <- x[!is.na(x)]
q <- quantile(x, c(1, .995, .975, .9, .75, .5, .25, .1, .025, .005, 0), type = 6, names = FALSE)
cat(sprintf("%.6f", q), sep = "\n")
n <- length(x); m <- mean(x); s <- sd(x); se <- s / sqrt(n); t <- qt(0.975, n - 1)
cat(format(c(m, s, se, m + t * se, m - t * se, n, n), digits = 9), sep = "\n")

# Output:
#   66.000000
#   66.000000
#   66.000000
#   65.000000
#   62.750000
#   61.000000
#   58.250000
#   52.300000
#   51.000000
#   51.000000
#   51.000000
#   60.00000000
#    4.02622979
#    0.90029235
#   61.88433354
#   58.11566646
#   20.00000000
#   20.00000000
