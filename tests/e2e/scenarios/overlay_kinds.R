# The table of overlay_kinds.scn: two series over an unsorted X, one value
# missing. Rscript overlay_kinds.R writes overlay_kinds.txt and prints the
# references its pictures show.
d <- data.frame(x = c(3, 1, 2, 5, 4, 7, 6, 9, 8, 10),
                low = c(4, 2, 3, NA, 5, 6, 4, 8, 7, 9),
                high = c(9, 6, 8, 11, 10, 12, 9, 14, 12, 15))
write.table(d, "overlay_kinds.txt", sep = "\t", quote = FALSE, row.names = FALSE, na = "")
cat("x_range", range(d$x), "\n")
cat("low_range", range(d$low, na.rm = TRUE), "\n")
cat("high_range", range(d$high), "\n")
cat("common_range", range(c(d$low, d$high), na.rm = TRUE), "\n")
cat("x_order", order(d$x), "\n")
