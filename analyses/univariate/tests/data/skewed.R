# Large, clearly non-normal samples for the normality test's tail (Rscript
# skewed.R writes the .tab files): 100 exponential quantiles, and 1000
# exponential quantiles cubed. Its output, R 4.2:
#   skewed100.tab W = 0.8291039, p = 2.156e-09
#   skewed.tab W = 0.2439262, p = 5.8254e-53
put <- function(x, file) {
    writeLines(c("x", sprintf("%.17g", x)), file)
    s <- shapiro.test(x)
    cat(sprintf("%s W = %.7f, p = %.5g\n", file, s$statistic, s$p.value))
}
put(qexp(ppoints(100)), "skewed100.tab")
put(qexp(ppoints(1000))^3, "skewed.tab")
