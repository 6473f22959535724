# R 4.2 reference of survival_save.scn: the saved estimates of aml by x
# (survival_aml.txt), a row for time 0 and one per distinct time of each
# group, then of both together, from survfit. Log(-LogS) is log(-log(S))
# at event times, Quantile qnorm(1 - S) while 0 < S < 1; where S reaches 0
# the error is 0 (R's NaN). Numbers are written as the table shows them in
# its 8-character columns: 7 significant digits, cut to the decimals that
# fit, trailing zeros dropped; missing values as the bullet.
# Run: Rscript survival_save.R  (writes survival_save_table.expected)
suppressMessages(library(survival))
shown <- function(x) {
  if (is.na(x)) return(paste0(strrep(" ", 7), "\xa5"))
  s <- formatC(signif(x, 7), format = "fg", digits = 7, flag = "#")
  s <- sub("0+$", "", sub("^-?", "", s)); s <- sub("\\.$", "", s)
  int <- max(nchar(sub("\\..*", "", s)), 1)
  dec <- if (grepl("\\.", s)) nchar(sub(".*\\.", "", s)) else 0
  room <- 8 - int - (x < 0) - 1
  if (dec > room) dec <- max(room, 0)
  t <- formatC(round(x, dec), format = "f", digits = dec)
  if (dec > 0) t <- sub("\\.$", "", sub("0+$", "", t))
  formatC(t, width = 8)
}
rows <- function(name, f) {
  s <- summary(f, censored = TRUE)
  tm <- c(0, s$time); S <- c(1, s$surv)
  se <- c(0, ifelse(is.nan(s$std.err), 0, s$std.err))
  ev <- c(0, s$n.event); cs <- c(0, s$n.censor); nr <- c(s$n.risk[1], s$n.risk)
  lnl <- ifelse(ev > 0 & S > 0 & S < 1, log(-log(S)), NA)
  q <- ifelse(S > 0 & S < 1, qnorm(1 - S), NA)
  lt <- ifelse(tm > 0, log(tm), NA)
  for (i in seq_along(tm)) {
    v <- c(tm[i], S[i], 1 - S[i], se[i], ev[i], cs[i], nr[i], lnl[i], lt[i], q[i])
    cat(name, paste(sapply(v, shown), collapse = "\t"), sep = "\t")
    cat("\r\n")
  }
}
sink("survival_save_table.expected")
cat("Column 3\tColumn 1\tSurvival\tFailure\tSurvStdErr\tNumber failed\tNumber censored\tAt Risk\tLog(-LogS)\tLog(time)\tQuantile\r\n")
for (g in levels(aml$x)) rows(as.character(g), survfit(Surv(time, status) ~ 1, data = aml[aml$x == g, ]))
rows("Combined", survfit(Surv(time, status) ~ 1, data = aml))
sink()
