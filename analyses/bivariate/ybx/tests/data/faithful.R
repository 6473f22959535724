# Writes faithful.tab (eruptions, waiting) for the density tests and
# savedrefs.txt: cars' predicted values and residuals of the quadratic and
# the Log-Y line, and lines by three groups of rows. Run: Rscript faithful.R
write.table(faithful, "faithful.tab", sep = "\t", row.names = FALSE, quote = FALSE)
out <- function(key, v) cat(key, format(v, digits = 17), "\n")
sink("savedrefs.txt")
m2 <- lm(dist ~ poly(speed, 2, raw = TRUE), data = cars)
out("pred2", predict(m2))
out("resid2", residuals(m2))
ml <- lm(log(dist) ~ speed, data = cars)
out("predlogy", exp(predict(ml)))
out("residlogy", cars$dist - exp(predict(ml)))
# Without row 3: a fit with that row excluded.
m2x <- lm(dist ~ poly(speed, 2, raw = TRUE), data = cars[-3, ])
out("pred2x", predict(m2x, cars))
# Grouped by row number modulo 3: one line per group.
for (g in 0:2) out(paste0("grp", g), coef(lm(dist ~ speed, data = cars[(0:49) %% 3 == g, ])))
sink()
