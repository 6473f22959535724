# The two-series table of chart_kinds.scn and the numbers its pictures show:
#   Rscript chart_kinds.R  (writes chart_two.txt, prints the references)
d <- data.frame(region = c("Alpha", "Beta", "Gamma", "Delta", "Epsilon"),
                sales = c(12, 7, -3, 9, 4), costs = c(8, 10, 2, -5, 6))
write.table(d, "chart_two.txt", sep = "\t", quote = FALSE, row.names = FALSE)
# Each series' range widened to 0, and the overlaid range of both.
cat("sales", range(c(0, d$sales)), "\n")
cat("costs", range(c(0, d$costs)), "\n")
cat("both", range(c(0, d$sales, d$costs)), "\n")
