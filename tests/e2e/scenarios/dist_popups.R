# R 4.2 reference of dist_popups.scn's report (Rscript dist_popups.R); its
# output, below, is what dist_popups.expected shows to the digits printed.
x <- read.table("heights.txt", sep = "\t", header = TRUE)$Column.1
x <- x[!is.na(x)]
n <- length(x); m <- mean(x); s <- sd(x); z <- (x - m) / s
sk <- n / ((n - 1) * (n - 2)) * sum(z^3)
ku <- n * (n + 1) / ((n - 1) * (n - 2) * (n - 3)) * sum(z^4) - 3 * (n - 1)^2 / ((n - 2) * (n - 3))
cat(format(c(sum(x), s^2, sk, ku, 100 * s / m), digits = 9), sep = "\n")
t <- t.test(x, mu = 58)
cat(format(c(t$statistic, t$p.value, pt(t$statistic, n - 1, lower.tail = FALSE), pt(t$statistic, n - 1)), digits = 4), sep = "\n")

# Output:
#   1200.000000000
#     16.210526316
#     -0.806400384
#      0.391902215
#      6.710382982
#   2.22150
#   0.03866
#   0.01933
#   0.98067
