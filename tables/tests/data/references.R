# References of the table command tests, computed with R 4.2 (Debian's
# r-base-core): Rscript references.R > references.out
g <- c("b", "a", "b", "c", "a", "b", "", "c")
x <- c(3, NA, 1, 2, 5, 3, 4, NA)
f <- c(1, 2, 1, 1, 3, 1, 1, 2)
# Sort by g ascending (the empty text first), then x descending with the
# missing values last; ties keep their row order.
o <- order(g, is.na(x), -x, seq_along(x), method = "radix")
cat("sort g asc, x desc (1-based rows):", o, "\n")
o2 <- order(is.na(x) == FALSE, x, seq_along(x), method = "radix")
cat("sort x asc, missing first:", o2, "\n")
# Summary of x by g, groups in sorted order of g.
lv <- sort(unique(g), method = "radix")
for (k in lv) {
  v <- x[g == k]; vv <- v[!is.na(v)]; ff <- f[g == k]; fv <- ff[!is.na(v)]
  cat(sprintf("group '%s': rows %d N %d Nmiss %d mean %.17g sd %.17g median %.17g min %.17g max %.17g sum %.17g\n",
      k, length(v), length(vv), sum(is.na(v)),
      if (length(vv)) mean(vv) else NA, if (length(vv) > 1) sd(vv) else NA,
      if (length(vv)) median(vv) else NA, if (length(vv)) min(vv) else NA,
      if (length(vv)) max(vv) else NA, if (length(vv)) sum(vv) else NA))
  cat(sprintf("   with freq f: N %g mean %.17g sd %.17g sum %.17g\n", sum(fv),
      if (length(vv)) weighted.mean(vv, fv) else NA,
      if (sum(fv) > 1) sqrt(sum(fv * (vv - weighted.mean(vv, fv))^2) / (sum(fv) - 1)) else NA,
      sum(fv * vv)))
}
# Join by key: merge with all = TRUE keeps the rows without a match.
a <- data.frame(k = c(1, 2, 2, NA, 4), va = c(10, 20, 21, 30, 40))
b <- data.frame(k = c(2, 2, 3, 4, NA), vb = c(200, 201, 300, 400, 500))
m <- merge(a, b, by = "k", incomparables = NA)
cat("inner join rows:", nrow(m), "\n"); print(m)
m2 <- merge(a, b, by = "k", all = TRUE, incomparables = NA)
cat("outer join rows:", nrow(m2), "\n"); print(m2)
# Stack of 3 of 5 columns of a 4-row table.
d <- data.frame(id = 1:4, p = c(1, 2, 3, 4), q = c(5, 6, 7, 8), r = c(9, 10, 11, 12), s = c(0, 0, 0, 1))
st <- stack(d[, c("p", "q", "r")])
cat("stack rows:", nrow(st), "\n")
# rows grouped by source row, as the command gives them
cat("stacked values by source row:", as.vector(t(as.matrix(d[, c("p", "q", "r")]))), "\n")
# Transpose of rows 1 and 3 of d's numeric columns.
print(t(as.matrix(d[c(1, 3), c("p", "q", "r", "s")])))
# Split v by the levels of lvl, grouped by id (reshape to wide), and
# without groups (split: the k-th row of each level in row k).
sp <- data.frame(id = c(1, 1, 2, 2, 3), lvl = c("a", "b", "a", "b", "b"), v = c(10, 20, 30, 40, 50))
print(reshape(sp, idvar = "id", timevar = "lvl", direction = "wide"))
s <- split(sp$v, sp$lvl)
cat("split a:", s$a, " b:", s$b, "\n")
