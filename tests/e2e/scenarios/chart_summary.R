# The summary table chart_summary.scn saves, from R 4.2:
#   Rscript chart_summary.R   (writes chart_summary_table.expected)
a <- aggregate(count ~ spray, InsectSprays, mean)
n <- aggregate(count ~ spray, InsectSprays, length)
lines <- c("Column 2\tN Rows\tMean(Column 1)",
           sprintf("%s\t%10d\t%10.2f", a$spray, n$count, a$count))
writeBin(charToRaw(paste0(paste(lines, collapse = "\r\n"), "\r\n")), "chart_summary_table.expected")
