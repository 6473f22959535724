# The full factorial of doe_full.scn: Temp (100, 150, 200) by X2 (0.5, 1.5),
# the first factor slowest; the pattern gives each level's position.
g <- expand.grid(X2 = c(0.5, 1.5), Temp = c(100, 150, 200), stringsAsFactors = FALSE)
g <- g[, c("Temp", "X2")]
pattern <- paste0(match(g$Temp, c(100, 150, 200)), match(g$X2, c(0.5, 1.5)))
# The table writes numbers right-aligned in 8 places, a missing Y as a bullet.
missing <- paste0(strrep(" ", 7), rawToChar(as.raw(0xA5)))
out <- data.frame(Pattern = pattern, Temp = formatC(g$Temp, width = 8), X2 = formatC(g$X2, width = 8), Y = missing)
con <- file("doe_full_table.expected", "wb")
writeLines(paste(c(paste(names(out), collapse = "\t"), apply(out, 1, paste, collapse = "\t")), collapse = "\r\n"), con, sep = "\r\n", useBytes = TRUE)
close(con)
