# References for the saved columns, Durbin-Watson and power tests.
# Run: Rscript make_refs.R (writes cars.tsv, cars_refs.tsv, cars_freq_refs.tsv, power_refs.tsv)
fit <- lm(dist ~ speed, data = cars)
write.table(cars, "cars.tsv", sep = "\t", quote = FALSE, row.names = FALSE)
ci <- predict(fit, interval = "confidence"); pi <- predict(fit, interval = "prediction")
se <- predict(fit, se.fit = TRUE)
s <- summary(fit)$sigma
out <- data.frame(pred = fitted(fit), resid = resid(fit), lowMean = ci[, 2], upMean = ci[, 3],
                  lowIndiv = pi[, 2], upIndiv = pi[, 3], stud = rstandard(fit), hat = hatvalues(fit),
                  sePred = se$se.fit, seResid = s * sqrt(1 - hatvalues(fit)),
                  seIndiv = sqrt(se$se.fit^2 + s^2), cook = cooks.distance(fit))
write.table(format(out, digits = 15), "cars_refs.tsv", sep = "\t", quote = FALSE, row.names = FALSE)
# Freq 3 on row 1 against the data with row 1 given three times.
rep3 <- cars[c(1, 1, 1, 2:50), ]
f3 <- lm(dist ~ speed, data = rep3)
ci <- predict(f3, interval = "confidence"); pi <- predict(f3, interval = "prediction")
se <- predict(f3, se.fit = TRUE); s <- summary(f3)$sigma
out <- data.frame(pred = fitted(f3), resid = resid(f3), lowMean = ci[, 2], upMean = ci[, 3],
                  lowIndiv = pi[, 2], upIndiv = pi[, 3], stud = rstandard(f3), hat = hatvalues(f3),
                  sePred = se$se.fit, seResid = s * sqrt(1 - hatvalues(f3)),
                  seIndiv = sqrt(se$se.fit^2 + s^2), cook = cooks.distance(f3))[3:52, ]
write.table(format(out, digits = 15), "cars_freq_refs.tsv", sep = "\t", quote = FALSE, row.names = FALSE)
e <- resid(fit); n <- length(e)
dw <- sum(diff(e)^2) / sum(e^2); ac <- sum(e[-1] * e[-n]) / sum(e^2)
# Power: df 2, N 20, 3 parameters, alpha .05, sigma 2, delta 1 -> lambda = N delta^2 / sigma^2 = 5
lam <- 20 * 1^2 / 2^2
pw <- pf(qf(.95, 2, 17), 2, 17, ncp = lam, lower.tail = FALSE)
adj <- max(0, lam * 15 / 17 - 2)
pwa <- pf(qf(.95, 2, 17), 2, 17, ncp = adj, lower.tail = FALSE)
cat(sprintf("name\tvalue\ndw\t%.10f\nautocorr\t%.10f\npower\t%.12f\nadjPower\t%.12f\n", dw, ac, pw, pwa),
    file = "power_refs.tsv")
