# R 4.2 references of manova_design.scn: iris's four measurements on
# Species under the Profile design (each response less the next), tested
# as manova of Y %*% t(M).   Rscript manova_design.R
d <- read.delim("manova_iris.txt")
Y <- as.matrix(d[, 1:4])
M <- rbind(c(1, -1, 0, 0), c(0, 1, -1, 0), c(0, 0, 1, -1))
m <- manova(Y %*% t(M) ~ Species, data = d)
for (t in c("Wilks", "Pillai", "Hotelling-Lawley", "Roy"))
  print(summary(m, test = t)$stats[1, , drop = FALSE], digits = 8)
E <- crossprod(residuals(lm(Y ~ Species, data = d)))
H <- crossprod(scale(Y, scale = FALSE)) - E
ev <- sort(Re(eigen(solve(M %*% E %*% t(M)) %*% (M %*% H %*% t(M)))$values), decreasing = TRUE)
print(cbind(eigenvalue = ev, canCorr = sqrt(pmax(ev, 0) / (1 + pmax(ev, 0)))), digits = 8)
# The intercept under the design: is every profile step zero?
print(summary(m, test = "Wilks", intercept = TRUE)$stats[1:2, ], digits = 8)
