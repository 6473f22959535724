# References for the chart tests: Rscript refs.R > refs.txt (R 4.2).
d <- read.delim("hand.txt", na.strings = "")
yw <- d$y * d$w
ok <- !is.na(d$y) & d$y >= 1.110223024625157e-16 & !is.na(d$w) & d$w >= 1.110223024625157e-16
outer <- factor(d$shop, levels = unique(d$shop))
tot <- tapply(ifelse(ok, yw, 0), outer, sum)
cat("levels", unique(d$fruit), "\n")
cat("groups", levels(outer), "\n")
cat("totals", tot, "\n")
cat("largest", max(c(0, tot)), "\n")
# Ranges weigh values by weights that are present and at least the tiny value.
wok <- !is.na(d$w) & d$w >= 1.110223024625157e-16
cat("yrange", range(c(0, yw[wok & !is.na(yw)])), "\n")
cat("yrange_unweighted", range(c(0, d$y), na.rm = TRUE), "\n")
# Pie arcs of group "north" in level order pear, apple, plum, fig: positive products only.
north <- d[d$shop == "north" & ok, ]
cat("arcs_north", round(north$y * north$w * 360 / tot["north"]), "\n")
cat("arcs_south", round(d$y[d$shop == "south" & ok] * d$w[d$shop == "south" & ok] * 360 / tot["south"]), "\n")
# Stacked ranges: per group the sum of negative and of non-negative products
# (a negative weight counts as 0, a missing one skips the row).
w0 <- pmax(d$w, 0)
p <- d$y * w0
neg <- tapply(ifelse(!is.na(p) & p < 0, p, 0), outer, sum)
pos <- tapply(ifelse(!is.na(p) & p >= 0, p, 0), outer, sum)
cat("stack_range", min(neg), max(pos), "\n")
a <- aggregate(count ~ spray, InsectSprays, mean)
cat("insect_spray", as.character(a$spray), "\n")
cat("insect_mean", format(a$count, digits = 15), "\n")
write.table(InsectSprays, "insects.txt", sep = "\t", quote = FALSE, row.names = FALSE)
