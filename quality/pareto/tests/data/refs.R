# References of the Pareto tests: the cause sums, their order (decreasing,
# ties by level) and cumulative percents, from base R.
# Rscript refs.R  (writes insects.txt, mtcars.txt and refs.txt here)
out <- file("refs.txt", "w")
put <- function(key, x) writeLines(paste(key, paste(format(x, digits = 15), collapse = " ")), out)

d <- InsectSprays
write.table(d[, c("spray", "count")], "insects.txt", sep = "\t", quote = FALSE, row.names = FALSE)
s <- tapply(d$count, d$spray, sum)            # weighted by count
o <- order(-s, seq_along(s))
put("insects.levels", names(s)[o])
put("insects.values", s[o])
put("insects.cum", 100 * cumsum(s[o]) / sum(s))
n <- tapply(rep(1, nrow(d)), d$spray, sum)     # N by cause
put("insects.N", sum(n))

m <- mtcars
m$carb <- factor(m$carb)
write.table(data.frame(carb = m$carb, am = m$am, vs = m$vs), "mtcars.txt", sep = "\t", quote = FALSE,
            row.names = FALSE)
tab <- table(m$vs, m$am, m$carb)               # vertical vs, horizontal am
first <- tab["0", "0", ]
o <- order(-first, seq_along(first))
put("mtcars.order", levels(m$carb)[o])
for (v in c("0", "1")) for (a in c("0", "1")) {
  x <- tab[v, a, ][o]
  put(paste0("mtcars.cell.", v, a), x)
  put(paste0("mtcars.N.", v, a), sum(x))
}
close(out)
