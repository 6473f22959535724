# References for the spline, density ellipse and paired t tests.
# Run: Rscript refs2.R > refs2.txt (also writes sleep2.tab)
out <- function(key, v) cat(key, format(v, digits = 17), "\n")
# Smoothing spline of cars' distinct speeds, weighted by counts: the natural
# cubic spline minimising sum W (ybar - s)^2 + (lambda/2) int s''^2, solved
# directly in Reinsch form g = (W + lambda/2 Q R^-1 Q')^-1 W ybar.
x <- sort(unique(cars$speed))
W <- as.numeric(table(cars$speed))
yb <- as.numeric(tapply(cars$dist, cars$speed, mean))
n <- length(x); h <- diff(x)
Q <- matrix(0, n, n - 2); R <- matrix(0, n - 2, n - 2)
for (j in 2:(n - 1)) {
  Q[j - 1, j - 1] <- 1 / h[j - 1]
  Q[j, j - 1] <- -1 / h[j - 1] - 1 / h[j]
  Q[j + 1, j - 1] <- 1 / h[j]
  R[j - 1, j - 1] <- (h[j - 1] + h[j]) / 3
  if (j < n - 1) R[j - 1, j] <- R[j, j - 1] <- h[j] / 6
}
K <- Q %*% solve(R) %*% t(Q)
for (lam in c(10, 100, 1000)) {
  g <- solve(diag(W) + lam / 2 * K, W * yb)
  gam <- c(0, solve(R, t(Q) %*% g), 0)
  fit <- g[match(cars$speed, x)]
  sse <- sum((cars$dist - fit)^2)
  out(paste0("spa", lam), g)
  out(paste0("spc", lam), gam / 2)
  out(paste0("spsse", lam), sse)
  out(paste0("sprsq", lam), 1 - sse / sum((cars$dist - mean(cars$dist))^2))
}
out("spx", x)
# sleep's two groups as paired columns.
a <- sleep$extra[sleep$group == 1]; b <- sleep$extra[sleep$group == 2]
write.table(data.frame(g1 = a, g2 = b), "sleep2.tab", sep = "\t", row.names = FALSE, quote = FALSE)
ct <- cor.test(a, b)
out("ell", c(mean(a), mean(b), sd(a), sd(b), ct$estimate, ct$p.value, length(a)))
out("chi95", qchisq(0.95, 2))
tt <- t.test(a, b, paired = TRUE)
out("tt", c(tt$estimate, tt$estimate / tt$statistic, tt$statistic, tt$parameter))
out("ttp", c(tt$p.value, t.test(a, b, paired = TRUE, alternative = "greater")$p.value,
             t.test(a, b, paired = TRUE, alternative = "less")$p.value))
out("ttci", tt$conf.int)
