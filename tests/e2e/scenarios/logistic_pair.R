# The data of logistic_pair.scn: mtcars' gear (g3-g5), vs (vs0, vs1) and
# mpg. The pairs' numbers are R's: glm(vs ~ mpg, binomial) and
# polr(factor(gear) ~ mpg), printed below; the copied report agrees to the
# digits the fits' own convergence reaches.
# Run: Rscript logistic_pair.R
suppressMessages(library(MASS))
d <- data.frame(gear = paste0("g", mtcars$gear), vs = paste0("vs", mtcars$vs), mpg = mtcars$mpg)
write.table(d, "logistic_pair.txt", sep = "\t", quote = FALSE, row.names = FALSE)
g <- glm(vs ~ mpg, family = binomial, data = mtcars, control = list(epsilon = 1e-14, maxit = 100))
g0 <- glm(vs ~ 1, family = binomial, data = mtcars)
cat("vs: -coef", -coef(g), "se", sqrt(diag(vcov(g))), "-LL full", -logLik(g), "reduced", -logLik(g0), "\n")
o <- polr(factor(gear, ordered = TRUE) ~ mpg, data = mtcars, control = list(reltol = 1e-14, maxit = 1000))
o0 <- polr(factor(gear, ordered = TRUE) ~ 1, data = mtcars)
cat("gear: zeta", o$zeta, "-coef", -coef(o), "-LL full", -logLik(o), "reduced", -logLik(o0), "\n")
