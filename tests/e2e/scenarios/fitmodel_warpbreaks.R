# R 4.2 references of fitmodel_warpbreaks.scn: warpbreaks less rows 1, 2,
# 5, 30 and 41, breaks on wool*tension with sum-to-zero coding.
#   Rscript fitmodel_warpbreaks.R
d <- read.delim("fitmodel_warpbreaks.txt")
d$wool <- factor(d$wool); d$tension <- factor(d$tension, levels = c("H", "L", "M"))
options(contrasts = c("contr.sum", "contr.poly"))
fit <- lm(breaks ~ wool * tension, data = d)
s <- summary(fit)
print(c(rsq = s$r.squared, adj = s$adj.r.squared, rmse = s$sigma, mean = mean(d$breaks), n = nrow(d)), digits = 7)
print(anova(fit))
print(drop1(fit, . ~ ., test = "F"), digits = 7)
# least-squares means of wool and tension: cell rows averaged over the other factor
X <- model.matrix(fit); b <- coef(fit); V <- vcov(fit)
cells <- expand.grid(wool = levels(d$wool), tension = levels(d$tension))
Xc <- model.matrix(~ wool * tension, cells)
for (f in c("wool", "tension")) {
  L <- t(sapply(levels(cells[[f]]), function(l) colMeans(Xc[cells[[f]] == l, , drop = FALSE])))
  print(cbind(lsmean = L %*% b, se = sqrt(diag(L %*% V %*% t(L)))), digits = 10)
}
