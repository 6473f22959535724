# References for the profiler tests: Rscript make_refs.R (R 4.2).
# mtcars, the Screening fit of mpg and qsec on wt, hp and wt*hp. Writes
# mtcars.tsv (the data) and profiler_refs.tsv (key<TAB>values lines); each
# block names the R expression it comes from.
d <- mtcars[, c("wt", "hp", "mpg", "qsec")]
write.table(d, "mtcars.tsv", sep = "\t", quote = FALSE, row.names = FALSE)
out <- file("profiler_refs.tsv", "w")
put <- function(key, v) writeLines(paste(c(key, formatC(v, digits = 17, format = "g")), collapse = "\t"), out)
writeLines("key\tvalues", out)
fits <- list(mpg = lm(mpg ~ wt * hp, d), qsec = lm(qsec ~ wt * hp, d))
at <- function(wt, hp) data.frame(wt = wt, hp = hp)
pr <- function(f, nd) predict(f, nd, interval = "confidence")
mw <- mean(d$wt); mh <- mean(d$hp)
# The current settings (the means) and the traces: 5 points from min to max.
for (y in names(fits)) {
  f <- fits[[y]]
  p <- pr(f, at(mw, mh)); put(paste0("cur.", y), c(p[1, "fit"], p[1, "upr"] - p[1, "fit"]))
  tw <- seq(min(d$wt), max(d$wt), length.out = 5)
  p <- pr(f, at(tw, mh)); put(paste0("wt.", y), p[, "fit"]); put(paste0("wt.half.", y), p[, "upr"] - p[, "fit"])
  th <- seq(min(d$hp), max(d$hp), length.out = 5)
  p <- pr(f, at(mw, th)); put(paste0("hp.", y), p[, "fit"]); put(paste0("hp.half.", y), p[, "upr"] - p[, "fit"])
}
# Default desirability: 0 at the response's min, 0.5 at its midpoint, 1 at its max.
des <- function(y, lo, hi) { x <- c(lo, (lo + hi) / 2, hi); dd <- c(0, 0.5, 1)
  ifelse(y < x[1], dd[1], ifelse(y >= x[3], dd[3], approx(x, dd, y)$y)) }
overall <- function(a, b) { da <- des(a, min(d$mpg), max(d$mpg)); db <- des(b, min(d$qsec), max(d$qsec))
  ifelse(da <= 0 | db <= 0, 0, exp((log(pmax(da, 1e-300)) + log(pmax(db, 1e-300))) / 2)) }
cm <- predict(fits$mpg, at(mw, mh)); cq <- predict(fits$qsec, at(mw, mh))
put("cur.desir", overall(cm, cq))
tw <- seq(min(d$wt), max(d$wt), length.out = 5)
put("wt.desir", overall(predict(fits$mpg, at(tw, mh)), predict(fits$qsec, at(tw, mh))))
# The 5 x 5 grid, hp (the last factor) fastest, as the grid output writes it.
g <- expand.grid(hp = seq(min(d$hp), max(d$hp), length.out = 5), wt = seq(min(d$wt), max(d$wt), length.out = 5))
gm <- predict(fits$mpg, at(g$wt, g$hp)); gq <- predict(fits$qsec, at(g$wt, g$hp)); gd <- overall(gm, gq)
put("grid.wt", g$wt); put("grid.hp", g$hp); put("grid.mpg", gm); put("grid.qsec", gq); put("grid.desir", gd)
b <- which.max(gd)   # the first of equal maxima
put("best", c(g$wt[b], g$hp[b], gd[b]))
# The contour profiler's 21 x 21 grid: wt across (i), hp up (m), index i * 21 + m.
cw <- min(d$wt) + (max(d$wt) - min(d$wt)) * (0:20) / 20
ch <- min(d$hp) + (max(d$hp) - min(d$hp)) * (0:20) / 20
cg <- expand.grid(hp = ch, wt = cw)
put("contour.mpg", predict(fits$mpg, at(cg$wt, cg$hp)))
put("contour.qsec", predict(fits$qsec, at(cg$wt, cg$hp)))
close(out)
