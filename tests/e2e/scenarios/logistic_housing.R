# The data of the logistic_housing scenarios: MASS::housing with Sat
# written as S1-S3 so that the program's sorted levels are R's order.
# The reports' numbers (estimates, standard errors, -log-likelihoods, lack
# of fit, Wald and likelihood-ratio tests, the ordinal profile limits) are
# R's, made by fit/personalities/logistic/tests/data/make_refs.R
# (nnet::multinom with level 3 as baseline, MASS::polr with alpha = zeta
# and slopes = -coef, dropterm, uniroot on the profile likelihood) and
# written there as housing_refs.tsv; the copied reports agree with them to
# every digit shown (the ordinal estimates with those of make_ordopt_refs.R,
# polr carried on to the optimum: polr itself stops about 1e-8 from it).
# Run: Rscript logistic_housing.R
suppressMessages(library(MASS))
h <- housing
d <- data.frame(Sat = paste0("S", as.integer(h$Sat)), Infl = h$Infl, Type = h$Type, Cont = h$Cont, Freq = h$Freq)
write.table(d, "logistic_housing.txt", sep = "\t", quote = FALSE, row.names = FALSE)
