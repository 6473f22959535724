# References of the stepwise tests: R 4.2's swiss, Fertility on the other
# five columns. Along a forward path from the intercept-only model (each
# step enters the candidate of largest F) the add1 F and p of every
# parameter not in the model and the drop1 F and p of every one in it;
# the model's SSE, RSquare, extractAIC and Cp by hand (SSE / full MSE -
# (N - 2p)). Run: Rscript make_refs.R (writes swiss.tsv and swiss.ref).
options(digits = 17)
d <- swiss
write.table(d, "swiss.tsv", sep = "\t", row.names = FALSE, quote = FALSE)
xs <- c("Agriculture", "Examination", "Education", "Catholic", "Infant.Mortality")
full <- lm(Fertility ~ ., data = d)
fullMSE <- sum(resid(full)^2) / full$df.residual
N <- nrow(d)
sst <- sum((d$Fertility - mean(d$Fertility))^2)
out <- file("swiss.ref", "w")
inm <- c()
for (step in 0:5) {
  f <- if (length(inm)) reformulate(inm, "Fertility") else Fertility ~ 1
  m <- lm(f, data = d)
  sse <- sum(resid(m)^2)
  p <- length(coef(m))
  cat("step", step, "sse", sse, "rsq", 1 - sse / sst, "aic", extractAIC(m)[2],
      "cp", sse / fullMSE - (N - 2 * p), "\n", file = out)
  for (x in xs) {
    if (x %in% inm) {
      t <- drop1(m, scope = x, test = "F")
      cat("in", x, t[x, "F value"], t[x, "Pr(>F)"], "\n", file = out)
    } else {
      t <- add1(m, scope = reformulate(xs), test = "F")
      cat("out", x, t[x, "F value"], t[x, "Pr(>F)"], "\n", file = out)
    }
  }
  if (step < 5) {
    t <- add1(m, scope = reformulate(xs), test = "F")
    t <- t[rownames(t) != "<none>", ]
    inm <- c(inm, rownames(t)[which.max(t[, "F value"])])
    cat("enter", inm[length(inm)], "\n", file = out)
  }
}
close(out)
