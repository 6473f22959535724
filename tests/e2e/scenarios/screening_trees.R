# R 4.2 references of screening_trees.scn (with MASS): Box-Cox of Volume on
# Girth and Height over lambda = -2, -1.8, ..., 2, and the saved column of
# the best power in the program's 8-wide, 7-digit form.   Rscript screening_trees.R
library(MASS)
d <- read.delim("screening_trees.txt")
lam <- seq(-2, 2, 0.2); gm <- exp(mean(log(d$Volume)))
z <- function(l) if (abs(l) < 1e-12) gm * log(d$Volume) else (d$Volume^l - 1) / (l * gm^(l - 1))
sse <- sapply(lam, function(l) sum(resid(lm(z(l) ~ Girth + Height, data = d))^2))
bc <- boxcox(Volume ~ Girth + Height, data = d, lambda = lam, plotit = FALSE)
stopifnot(all(abs(diff(exp(-2 * bc$y / 31) / sse)) < 1e-12))   # the same curve up to a constant
best <- lam[max(which(sse == min(sse)))]
print(c(best = best, threshold = min(sse) * exp(qchisq(0.95, 1) / 28)))
x <- z(best)
con <- file("screening_volume_x.txt", "wb")
writeLines(c("Volume X", formatC(x, digits = 7, format = "fg", width = 8)), con, sep = "\r\n")
close(con)
# The cube plot's corners: Girth at its minimum and maximum, Height the same, Girth fastest.
fit <- lm(Volume ~ Girth + Height, data = d)
print(predict(fit, expand.grid(Girth = range(d$Girth), Height = range(d$Height))), digits = 7)
