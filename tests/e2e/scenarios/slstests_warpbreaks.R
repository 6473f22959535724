# R 4.2 references of slstests_warpbreaks.scn: breaks on wool + tension
# (sum-to-zero coding); tension's contrast L against H and M from the
# least-squares-mean rows, and the whole model's power at its own values.
#   Rscript slstests_warpbreaks.R
d <- read.delim("slstests_warpbreaks.txt")
d$wool <- factor(d$wool); d$tension <- factor(d$tension, levels = c("H", "L", "M"))
options(contrasts = c("contr.sum", "contr.poly"))
fit <- lm(breaks ~ wool + tension, data = d)
b <- coef(fit); V <- vcov(fit); s2 <- summary(fit)$sigma^2; dfe <- fit$df.residual
L <- c(0, 0, 0, 1.5)  # L - (H + M)/2 over the rows H (1, 0, 1, 0), L (1, 0, 0, 1), M (1, 0, -1, -1)
e <- sum(L * b); se <- sqrt(drop(t(L) %*% V %*% L)); t <- e / se
print(c(estimate = e, se = se, t = t, p = 2 * pt(-abs(t), dfe), ss = t^2 * s2,
        F = t^2, pF = pf(t^2, 1, dfe, lower.tail = FALSE)), digits = 8)
a <- anova(fit); ssm <- sum(a$"Sum Sq"[1:2]); sse <- a$"Sum Sq"[3]; N <- nrow(d); p <- 4
sigma <- sqrt(sse / dfe); delta <- sqrt(ssm / N); lam <- delta^2 * N / sigma^2
print(c(sigma = sigma, delta = delta, N = N,
        power = pf(qf(0.95, 3, N - p), 3, N - p, ncp = lam, lower.tail = FALSE)), digits = 8)
