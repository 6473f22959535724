# R 4.2 reference of dist_levels_popups.scn's written files (Rscript
# dist_levels_rows.R writes them): the rows a click on the F bar selects,
# and the level numbers Save > Level Numbers gives Column 2 (F 1, M 2, the
# row with no level missing, shown as the program's Mac Roman bullet, byte
# A5).
x <- read.table("heights.txt", sep = "\t", na.strings = "")$V2
f <- file("dist_levels_F_rows.txt", "wb")
cat(paste0(which(x == "F"), "\r\n"), sep = "", file = f)
close(f)
n <- as.integer(factor(x))
cells <- lapply(n, function(v) if (is.na(v)) c(charToRaw("       "), as.raw(0xA5)) else charToRaw(formatC(v, width = 8)))
out <- c(charToRaw("Bar Column 2\r\n"), unlist(lapply(cells, function(b) c(b, charToRaw("\r\n")))))
writeBin(out, "dist_levels_numbers.txt")
