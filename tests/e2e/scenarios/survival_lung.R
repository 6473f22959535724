# The data of the survival_fitmodel scenarios: R's lung with censor =
# (status == 1), age and sex as numbers. The reports' numbers are R's
# survreg and coxph (ties = "breslow") fits of time ~ age + sex, made by
# analyses/univariate/survival/tests/data/regrefs.R and written there as
# regrefs.tsv (log-likelihoods of the fits on ln t without the Jacobian:
# R's plus the sum of ln t over the events); the copied reports agree with
# them to the digits the fits' own convergence reaches.
# Run: Rscript survival_lung.R
suppressMessages(library(survival))
l <- data.frame(time = lung$time, censor = as.integer(lung$status == 1), age = lung$age, sex = lung$sex)
write.table(l, "survival_lung.txt", sep = "\t", quote = FALSE, row.names = FALSE)
