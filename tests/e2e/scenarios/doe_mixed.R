# The full mixed-level design of doe_mixed.scn: X1 at -1, 1 and X2, X3 at
# -1, 0, 1, the first factor slowest; Y left empty.
g <- expand.grid(X3 = c(-1, 0, 1), X2 = c(-1, 0, 1), X1 = c(-1, 1))
g <- g[, c("X1", "X2", "X3")]
con <- file("doe_mixed_table.expected", "wb")
# Numbers right-aligned in 8 places, a missing Y as a bullet.
missing <- paste0(strrep(" ", 7), rawToChar(as.raw(0xA5)))
lines <- c("X1\tX2\tX3\tY", paste0(apply(g, 1, function(r) paste(formatC(r, width = 8), collapse = "\t")), "\t", missing))
writeLines(paste(lines, collapse = "\r\n"), con, sep = "\r\n", useBytes = TRUE)
close(con)
